import { act, render, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { portalReply } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { seedStorage } from "../testing/storage";
import { settle } from "../testing/clock";
import { k_manager_session_meta_key } from "../portal/managerSession";
import { ManagerAuthProvider, useManagerAuth, type ManagerAuthValue } from "./ManagerAuthProvider";

const user = { email: "manager@corp.example" };
const organization = { id: "org-1", name: "Corp" };
let auth: ManagerAuthValue;

function Probe() {
  auth = useManagerAuth();
  return null;
}

async function mount() {
  render(
    <ManagerAuthProvider>
      <Probe />
    </ManagerAuthProvider>,
  );
  expect(auth.loading).toBe(true);
  await settle();
}

describe("ManagerAuthProvider", () => {
  it("restores a kept session at mount without asking the portal", async () => {
    seedStorage({ [k_manager_session_meta_key]: JSON.stringify({ user, organization }) });
    const fake = installFake({ state: { managerToken: "tok" } });
    await mount();
    expect(auth.loading).toBe(false);
    expect(auth.session).toEqual({ token: "tok", user, organization });
    expect(fake.portalRequests).toEqual([]);
  });

  it("shows no session when the description was removed, though the token file remains", async () => {
    installFake({ state: { managerToken: "tok" } });
    await mount();
    expect(auth.loading).toBe(false);
    expect(auth.session).toBeNull();
  });

  it("signs in, keeps the session on a failed second sign-in, and signs out", async () => {
    let reply = portalReply(200, { token: "t1", user, organization });
    const fake = installFake({ portal: () => reply });
    await mount();
    await act(() => auth.login("manager@corp.example", "pw"));
    expect(auth.session?.token).toBe("t1");

    reply = portalReply(401, { error: "mfa_required" });
    let error: unknown;
    await act(() => auth.login("mfa@corp.example", "pw").catch((e: unknown) => void (error = e)));
    expect((error as Error).message).toBe("mfa_required");
    expect(auth.session?.token).toBe("t1");

    reply = portalReply(200, { ok: true });
    await act(() => auth.logout());
    expect(auth.session).toBeNull();
    expect(fake.state.managerToken).toBeNull();
  });

  it("refuses to be used outside its provider", () => {
    expect(() => renderHook(() => useManagerAuth())).toThrow("useManagerAuth must be used within ManagerAuthProvider");
  });
});
