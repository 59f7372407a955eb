import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { translatorFor } from "../../i18n/translate";
import type { UsbStatus } from "../../native";
import { advance, settle, startFakeClock } from "../../testing/clock";
import { installFake, renderWithSettings } from "../../testing/render";
import { k_usb_poll_ms, UsbStatusPanel, usbDeviceNote } from "./UsbStatusPanel";

const en = { language: "en" as const, t: translatorFor("en") };
const usb = (
  active: boolean,
  devices: UsbStatus["connected_storage_devices"] = [],
  last_scan: UsbStatus["last_scan"] = active ? "ok" : "none",
): UsbStatus => ({
  policy_active: active,
  connected_storage_devices: devices,
  blocked_count: 0,
  allowed_count: devices.length,
  last_check: "1767225600",
  last_scan,
});
const stick = (name: string, status: string, device_id = name) => ({ name, device_id, status });

const rows = () => screen.queryAllByTestId("usb-device").map((row) => row.textContent);

describe("the USB panel", () => {
  it.each([" ", "OK", "Unknown", ""])("leaves the status %o out", (status) => {
    expect(usbDeviceNote(status)).toBeNull();
  });

  it("loads at once, every 30 seconds and on refresh; a failed read keeps what was shown", async () => {
    startFakeClock();
    const fake = installFake({ state: { usb: usb(true) } });
    const held = fake.hold("get_usb_status");
    renderWithSettings(<UsbStatusPanel />, en);
    expect(screen.getByTestId("usb-panel").textContent).toBe("Loading…");
    await held.arrived;
    held.release();
    await settle();
    expect(screen.getByTestId("usb-panel").textContent).toContain("No USB mass-storage devices were detected on the last scan.");
    expect(screen.getByTestId("usb-badge").textContent).toBe("Monitoring: on");

    fake.state.usb = usb(true, [stick("Kingston DataTraveler 3.0 with a very long product name", "Error"), stick("SanDisk", "OK")]);
    await advance(k_usb_poll_ms - 1);
    expect(fake.callsOf("get_usb_status")).toHaveLength(1);
    await advance(1);
    expect(rows()).toEqual([
      "Kingston DataTraveler 3.0 with a very long product nameErrorDetected",
      "SanDiskDetected",
    ]);
    expect(screen.getByText("2 devices detected")).toBeTruthy();

    fake.override("get_usb_status", () => {
      throw "monitor not started";
    });
    await advance(k_usb_poll_ms);
    expect(rows()).toHaveLength(2);

    fake.override("get_usb_status", undefined);
    fake.state.usb = usb(false, [stick("Verbatim", "Unknown", "")]);
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await settle();
    expect(rows()).toEqual(["VerbatimDetected"]);
    expect(screen.getByText("1 device detected")).toBeTruthy();
    expect(screen.getByTestId("usb-badge").textContent).toBe("Monitoring: off");
    expect(fake.callsOf("get_usb_status")).toHaveLength(4);
  });

  // Only a scan that ran can say that nothing is plugged in.
  it.each([
    ["no scan has finished yet", usb(true, [], "none"), "Waiting for the first USB scan…Monitoring: on"],
    ["the scan failed", usb(true, [], "failed"), "The last USB scan could not run — what is plugged in now is not known.Monitoring: on"],
    ["the scan ran and found nothing", usb(true, [], "ok"), "No USB mass-storage devices were detected on the last scan.Monitoring: on"],
    ["monitoring is off", usb(false), "USB monitoring is off. Enable it in Settings to run periodic checks.Monitoring: off"],
  ])("with no devices listed and %s, says so", async (_, status, text) => {
    installFake({ state: { usb: status } });
    renderWithSettings(<UsbStatusPanel />, en);
    await settle();
    expect(screen.getByTestId("usb-panel").textContent).toBe(text);
  });

  it("keeps the last devices a scan read after a failed one, and says the list may be old", async () => {
    installFake({ state: { usb: usb(true, [stick("SanDisk", "OK")], "failed") } });
    renderWithSettings(<UsbStatusPanel />, en);
    await settle();
    expect(rows()).toEqual(["SanDiskDetected"]);
    expect(screen.getByTestId("usb-panel").textContent).toContain("The last USB scan could not run");
  });

  it("a first read that fails says the status is not known, not that monitoring is off", async () => {
    installFake({
      overrides: {
        get_usb_status: () => {
          throw "USB lock error: poisoned";
        },
      },
    });
    renderWithSettings(<UsbStatusPanel />, en);
    await settle();
    expect(screen.getByTestId("usb-panel").textContent).toBe(
      "The last USB scan could not run — what is plugged in now is not known.",
    );
  });

  it("stops polling when it goes away", async () => {
    startFakeClock();
    const fake = installFake({ state: { usb: usb(true) } });
    const view = renderWithSettings(<UsbStatusPanel />, en);
    await settle();
    view.unmount();
    await advance(k_usb_poll_ms * 3);
    expect(fake.callsOf("get_usb_status")).toHaveLength(1);
  });
});
