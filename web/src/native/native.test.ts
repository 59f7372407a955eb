import { describe, expect, it } from "vitest";
import { createFakeNative, installFakeNative, portalReply, transportError } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { setViewportWidth } from "../testing/matchMedia";
import { appWindow, dialog, fs, invoke, invokePortal, listen, notification, opener, rejectionText } from ".";

describe("rejectionText", () => {
  const cases: [string, unknown, string][] = [
    ["an error object's message", new Error("USB lock error: poisoned"), "USB lock error: poisoned"],
    ["a plain object with a message", { message: "denied" }, "denied"],
    ["the text itself", "request failed: timed out", "request failed: timed out"],
    ["an empty message falls to the word", new Error(""), "network"],
    ["an empty text falls to the word", "", "network"],
    ["anything else gives the word", 42, "network"],
    ["nothing at all gives the word", undefined, "network"],
  ];
  it.each(cases)("%s", (_what, reason, expected) => {
    expect(rejectionText(reason, "network")).toBe(expected);
  });
});

describe("the native door", () => {
  it("rejects calls and ignores listens while no host is there", async () => {
    await expect(invoke("get_usb_status")).rejects.toBe("native host not available");
    await expect(appWindow.minimize()).rejects.toBe("native host not available");
    expect(() => listen("update-available", () => {})()).not.toThrow();
  });

  it("finds a host installed after it was loaded and passes arguments and answers as JSON", async () => {
    const native = installFake({ state: { hostname: "  WS-42  " } });
    await expect(invoke("get_computer_hostname")).resolves.toBe("WS-42");
    await invoke("set_app_status", { status: " Risk ", ignored: undefined, when: new Date(0) });
    expect(native.callsOf("set_app_status")).toEqual([{ status: " Risk ", when: "1970-01-01T00:00:00.000Z" }]);
    expect(native.state.trayLevel).toBe(2);
  });

  it("gives portal replies of every status as {status, body} and rejects only transport failures", async () => {
    const native = installFake({
      portal: (req) => (req.url.endsWith("/down") ? Promise.reject(transportError("timeout", req.url)) : portalReply(503, "")),
    });
    await expect(invokePortal("portal_http_get", { url: "https://portal.test/api/agent/x/stats" })).resolves.toEqual({
      status: 503,
      body: "",
    });
    await expect(invokePortal("portal_http_get", { url: "https://portal.test/down" })).rejects.toBe(
      "request failed: error sending request for url (https://portal.test/down): operation timed out",
    );
    native.override("portal_http_get", () => '{"status":200,"body":"{}"}');
    await expect(invokePortal("portal_http_get", { url: "https://portal.test/" })).rejects.toBe(
      "portal_http_get: the answer is not a portal reply",
    );
  });

  it("delivers native events until the listening ends", () => {
    const native = installFake();
    const seen: unknown[] = [];
    const stop = listen("update-available", (p) => seen.push(p));
    native.emit("update-available", { body: null, date: null, version: "1.1.0" });
    stop();
    native.emit("update-available", { body: null, date: null, version: "1.2.0" });
    expect(seen).toEqual([{ body: null, date: null, version: "1.1.0" }]);
    expect(native.listenerCount("update-available")).toBe(0);
  });

  it("drives the frameless window through the host's window controls", async () => {
    const native = installFake({ state: { minimizeToTray: true } });
    await appWindow.minimize();
    await appWindow.toggleMaximize();
    await appWindow.startDragging();
    await appWindow.close();
    expect(native.calls.filter((c) => c.kind === "window").map((c) => c.name)).toEqual([
      "minimize",
      "toggle-maximize",
      "start-drag",
      "close",
    ]);
    expect(native.state.window).toMatchObject({ minimized: true, maximized: true, visible: false, drags: 1 });
    let resized = 0;
    const stop = appWindow.onResized(() => resized++);
    setViewportWidth(1000);
    stop();
    setViewportWidth(900);
    expect(resized).toBe(1);
  });

  it("saves a file through the save dialog and the granted file write, as Base64", async () => {
    const native = installFake({ state: { saveDialogAnswer: "/home/user/report.pdf" } });
    const path = await dialog.save({ defaultPath: "report.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] });
    expect(path).toBe("/home/user/report.pdf");
    const bytes = new Uint8Array(33_000).map((_, i) => i % 251);
    await fs.writeFile(path!, bytes);
    expect(native.state.files[path!]).toEqual(bytes);
    await expect(fs.writeFile("/etc/passwd", bytes)).rejects.toBe(
      "file write refused: not a path chosen in the save dialog",
    );
  });

  it("shows notifications and opens only the granted URL schemes", async () => {
    const native = installFake();
    await expect(notification.isPermissionGranted()).resolves.toBe(true);
    await expect(notification.requestPermission()).resolves.toBe("granted");
    notification.sendNotification({ title: "Orvexia", body: "Server connection restored." });
    await opener.openUrl("https://portal.test/dashboard/bg/risks/new?alertId=1");
    await expect(opener.openUrl("file:///etc/passwd")).rejects.toBe("URL not allowed: file:///etc/passwd");
    await expect(invoke("os|hostname" as never)).rejects.toBe("Command os|hostname not allowed by ACL");
    expect(native.state.notifications).toEqual([{ title: "Orvexia", body: "Server connection restored." }]);
    expect(native.state.opened).toEqual(["https://portal.test/dashboard/bg/risks/new?alertId=1"]);
  });

  it("asks the host whether the window is maximised", async () => {
    installFakeNative(createFakeNative());
    await expect(appWindow.isMaximized()).resolves.toBe(false);
    await appWindow.internalToggleMaximize();
    await expect(appWindow.isMaximized()).resolves.toBe(true);
    await appWindow.toggleMaximize();
    await expect(appWindow.isMaximized()).resolves.toBe(false);
  });
});
