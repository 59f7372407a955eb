import { describe, expect, it, vi } from "vitest";
import { installFake } from "../testing/render";
import { breakStorage, makeStorageFull, seedStorage } from "../testing/storage";
import { settle } from "../testing/clock";
import { readDeviceToken, storeDeviceToken } from "./deviceToken";

describe("reading the device token", () => {
  const cases: [string, Record<string, string>, string | null, Record<string, string>][] = [
    ["nothing stored", {}, null, {}],
    ["returned as stored, blanks and all", { activation_token: " dev-1 " }, " dev-1 ", { activation_token: " dev-1 " }],
    ["blanks only count as none", { activation_token: "   " }, null, { activation_token: "   " }],
    ["the older key is moved", { orvexia_token: "dev-0" }, "dev-0", { activation_token: "dev-0" }],
    ["the older key under a blank token is moved", { activation_token: " ", orvexia_token: "dev-0" }, "dev-0", { activation_token: "dev-0" }],
    ["the current key wins", { activation_token: "dev-1", orvexia_token: "dev-0" }, "dev-1", { activation_token: "dev-1", orvexia_token: "dev-0" }],
    ["a token with a line break is none", { activation_token: "dev\r\nX: 1" }, null, { activation_token: "dev\r\nX: 1" }],
    ["a dot segment is none", { activation_token: ".." }, null, { activation_token: ".." }],
  ];
  it.each(cases)("%s", (_what, stored, token, after) => {
    seedStorage(stored);
    expect(readDeviceToken()).toBe(token);
    expect({ ...window.localStorage }).toEqual(after);
  });

  it("reads as not enrolled when storage fails", () => {
    seedStorage({ activation_token: "dev-1" });
    breakStorage("unavailable");
    expect(readDeviceToken()).toBeNull();
  });

  it("does not lose the older token when it cannot be moved", () => {
    seedStorage({ orvexia_token: "dev-0" });
    makeStorageFull();
    expect(readDeviceToken()).toBeNull();
    expect(window.localStorage.getItem("orvexia_token")).toBe("dev-0");
  });
});

describe("storing the device token", () => {
  it("stores it unchanged and mirrors the trimmed id with the sync URL", async () => {
    const fake = installFake();
    storeDeviceToken("  dev-7 ");
    await settle();
    expect(window.localStorage.getItem("activation_token")).toBe("  dev-7 ");
    expect(fake.callsOf("mirror_portal_device_id")).toEqual([
      { deviceId: "dev-7", agentSyncUrl: "https://www.orvexia-portal.example/api/agent/sync" },
    ]);
  });

  it("lets a storage failure reach the caller, and refuses a token unfit for a header or a path", async () => {
    const fake = installFake();
    expect(() => storeDeviceToken("dev\n1")).toThrow();
    expect(() => storeDeviceToken(".")).toThrow();
    makeStorageFull();
    expect(() => storeDeviceToken("dev-1")).toThrow(/quota/i);
    await settle();
    expect(fake.callsOf("mirror_portal_device_id")).toEqual([]);
  });

  it("writes a failed mirror call to the console only", async () => {
    const fake = installFake();
    fake.override("mirror_portal_device_id", () => {
      throw "write: Permission denied (os error 13)";
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    storeDeviceToken("dev-1");
    await settle();
    expect(warn).toHaveBeenCalledWith("[orvexia] mirror_portal_device_id failed:", "write: Permission denied (os error 13)");
  });
});
