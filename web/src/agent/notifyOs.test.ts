import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFake } from "../testing/render";
import { startFakeClock } from "../testing/clock";
import { forgetNotificationMemory, notifyOs } from "./notifyOs";

beforeEach(() => {
  forgetNotificationMemory();
  startFakeClock();
});

const permissionCalls = (fake: ReturnType<typeof installFake>) =>
  fake.calls.filter((c) => c.name.startsWith("notification|") && c.name !== "notification|notify").map((c) => c.name);

describe("OS notifications", () => {
  it("shows at most one a minute", async () => {
    const fake = installFake();
    await notifyOs("Orvexia", "first");
    vi.advanceTimersByTime(30_000);
    await notifyOs("Orvexia", "30 s later");
    vi.advanceTimersByTime(30_000);
    await notifyOs("Orvexia", "60 s later");
    expect(fake.state.notifications.map((n) => n.body)).toEqual(["first", "60 s later"]);
    expect(permissionCalls(fake)).toEqual(["notification|is_permission_granted"]);
  });

  it("lets only one of two calls at the same moment through", async () => {
    const fake = installFake();
    await Promise.all([notifyOs("Orvexia", "a"), notifyOs("Orvexia", "b")]);
    expect(fake.state.notifications).toEqual([{ title: "Orvexia", body: "a" }]);
  });

  it("asks for permission once; refused, it never shows one and never asks again", async () => {
    const fake = installFake({ state: { notificationsGranted: false } });
    await notifyOs("Orvexia", "one");
    vi.advanceTimersByTime(120_000);
    await notifyOs("Orvexia", "two");
    expect(fake.state.notifications).toEqual([]);
    expect(permissionCalls(fake)).toEqual(["notification|is_permission_granted", "notification|request_permission"]);
  });

  it("counts a failing permission question as no", async () => {
    const fake = installFake();
    delete (window as { __orvexia?: unknown }).__orvexia;
    await notifyOs("Orvexia", "lost");
    (window as { __orvexia?: unknown }).__orvexia = fake.host;
    await notifyOs("Orvexia", "again");
    expect(fake.state.notifications).toEqual([]);
  });
});
