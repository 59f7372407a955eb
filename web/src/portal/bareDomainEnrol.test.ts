// A build whose enrol endpoint names the portal's bare domain: the page asks
// for the enrolment at the www form, as for every address derived from it
// (the native normaliser would rewrite it as well; the page does not lean on
// that).
import { describe, expect, it, vi } from "vitest";
import { portalReply } from "../testing/fakeNative";
import { installFake } from "../testing/render";
import { enrollDevice } from "./enrollRequest";
import { portalEndpoints } from "./endpoints";

vi.mock("./builtInPortal", () => ({
  k_built_in_enroll_url: "https://orvexia-portal.example/api/agent/enroll",
  k_portal_bare_host: "orvexia-portal.example",
}));

describe("an enrol endpoint on the bare domain", () => {
  it("sends the enrolment to the www form, like the derived addresses", async () => {
    const fake = installFake({ portal: () => portalReply(200, { token: "dev-1" }) });
    await expect(enrollDevice("ABC2345", "ws", null, null)).resolves.toMatchObject({ ok: true, token: "dev-1" });
    expect(fake.callsOf("enroll_agent").map((a) => a.url)).toEqual(["https://www.orvexia-portal.example/api/agent/enroll"]);
    expect(portalEndpoints.sync()).toBe("https://www.orvexia-portal.example/api/agent/sync");
  });
});
