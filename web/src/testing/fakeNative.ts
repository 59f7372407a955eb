// A stand-in for the desktop host, for the page's tests: it answers the page's
// calls the way the agent does. Arguments and answers round-trip through JSON
// as they do over the real bridge; the command table, the argument checks and
// their texts, the framework functions the page is granted and the bodies'
// rules (portal replies for any HTTP status, transport failures as rejections,
// trimming, validation and reject texts) follow the native side. Every call is
// recorded with its time.
//
// Used in two places: imported by the unit tests, and bundled into the Chromium
// end-to-end run, where it is installed before the page's scripts. It imports
// nothing of the page but types, so that the bundle is the fake alone.
import type {
  AnticheatCoexistenceStatus,
  PortalHttpResult,
  PostureSnapshot,
  RuntimeDiagnostics,
  UpdateInfo,
  UsbStatus,
} from "../native/commands";
import type { HostBridge, Unlisten } from "../native/hostBridge";

// ------------------------------------------------------------------ state

export interface UsbPortalEvent {
  kind: "INSERT" | "REMOVE";
  deviceName: string;
  instanceId: string;
  serialNumber: string;
  occurredAt: string;
  sourceKey: string;
}

export interface AppliedWazuhConfig {
  host: string;
  port: number;
  authdPort: number;
  wazuhAgentName: string | null;
  enrollmentPassword: string | null;
}

export interface FakeNativeState {
  hardwareId: string;
  hostname: string;
  localIpv4: string | null;
  bootSafe: boolean;
  // The boot-safe gate: true unless started with --boot-safe and not registered.
  bootSafeGate: boolean;
  elevated: boolean;
  kernelAnticheat: string[];
  wazuhInstalled: boolean;
  wazuhRunning: boolean;
  wazuhConfig: AppliedWazuhConfig | null;
  wazuhInstalls: { managerIp: string; agentKey: string; msiDownloadUrl: string | null }[];
  // The manager address that network isolation keeps reachable.
  wazuhManagerAddress: string;
  networkIsolated: boolean;
  posture: PostureSnapshot;
  usb: UsbStatus;
  usbEvents: UsbPortalEvent[];
  usbMonitorEnabled: boolean;
  minimizeToTray: boolean;
  autostart: { enabled: boolean; startInTray: boolean };
  mirror: { deviceId: string | null; syncUrl: string | null };
  agentSecretB64: string | null;
  managerToken: string | null;
  // The tray colour level set through set_app_status: 0 green, 1 yellow, 2 red.
  trayLevel: number | null;
  audit: { level: "INFO" | "WARN" | "ERROR"; category: string; message: string }[];
  update: UpdateInfo | null;
  panicLogTail: string[];
  // Framework functions.
  saveDialogAnswer: string | null;
  savedPaths: string[];
  // When set, the framework's file write fails with this text.
  fileWriteError: string | null;
  files: Record<string, Uint8Array>;
  notificationsGranted: boolean;
  notifications: { title: string; body: string }[];
  opened: string[];
  window: { minimized: boolean; maximized: boolean; visible: boolean; closed: boolean; drags: number };
}

export function defaultFakeState(): FakeNativeState {
  return {
    hardwareId: "4c4c4544-0051-3510-8052-b4c04f4e3432",
    hostname: "WS-TEST-01",
    localIpv4: "192.0.2.24",
    bootSafe: false,
    bootSafeGate: true,
    elevated: false,
    kernelAnticheat: [],
    wazuhInstalled: true,
    wazuhRunning: true,
    wazuhConfig: null,
    wazuhInstalls: [],
    wazuhManagerAddress: "198.51.100.7",
    networkIsolated: false,
    posture: {
      firewall_ok: true,
      antivirus_active: true,
      updates_ok: true,
      disk_encrypted: true,
      uac_enabled: true,
      integrity_ok: true,
      integrity_dev_mode: false,
      integrity_status_code: "verified",
    },
    usb: {
      policy_active: false,
      connected_storage_devices: [],
      blocked_count: 0,
      allowed_count: 0,
      last_check: "0",
      last_scan: "none",
    },
    usbEvents: [],
    usbMonitorEnabled: false,
    minimizeToTray: true,
    autostart: { enabled: false, startInTray: false },
    mirror: { deviceId: null, syncUrl: null },
    agentSecretB64: null,
    managerToken: null,
    trayLevel: null,
    audit: [],
    update: null,
    panicLogTail: [],
    saveDialogAnswer: null,
    savedPaths: [],
    fileWriteError: null,
    files: {},
    notificationsGranted: true,
    notifications: [],
    opened: [],
    window: { minimized: false, maximized: false, visible: true, closed: false, drags: 0 },
  };
}

// ------------------------------------------------------------------ portal

// One request as the native portal client would send it.
export interface PortalRequest {
  command: string;
  method: string;
  url: string;
  // Header names as the native side writes them.
  headers: Record<string, string>;
  body: string | null;
  timeoutMs: number;
}

// Answers a portal request: a reply (any status), or a thrown text for a
// request that got no reply (use transportError for the native side's texts).
export type PortalHandler = (request: PortalRequest) => PortalHttpResult | Promise<PortalHttpResult>;

export type TransportFailure = "timeout" | "refused" | "dns" | "tls" | "reset" | "client";

// The rejection texts of the native portal client for a request to `url`.
export function transportError(kind: TransportFailure, url: string): string {
  const host = (() => {
    try {
      return new URL(url).hostname;
    } catch {
      return url;
    }
  })();
  const sending = `request failed: error sending request for url (${url}): `;
  switch (kind) {
    case "timeout":
      return `${sending}operation timed out`;
    case "refused":
      return `${sending}Failed to connect to ${host} port 443 after 0 ms: Couldn't connect to server`;
    case "dns":
      return `${sending}Could not resolve host: ${host}`;
    case "tls":
      return `${sending}SSL certificate problem: unable to get local issuer certificate`;
    case "reset":
      return `read body failed: error reading response body for url (${url}): Recv failure: Connection reset by peer`;
    case "client":
      return "HTTP client: builder error: invalid root certificate";
  }
}

export function portalReply(status: number, body: unknown = ""): PortalHttpResult {
  return { status, body: typeof body === "string" ? body : JSON.stringify(body) };
}

// ------------------------------------------------------------------ the fake

export interface RecordedCall {
  kind: "invoke" | "window" | "listen";
  name: string;
  args: unknown;
  at: number;
}

export type CommandBody = (args: Record<string, unknown>, fake: FakeNative) => unknown;

export interface FakeNativeOptions {
  state?: Partial<FakeNativeState>;
  portal?: PortalHandler;
  // Bodies that replace the built-in ones; a thrown text (or Error) rejects.
  overrides?: Record<string, CommandBody>;
  // Answer delays in ms by command name (timers, so fake timers control them).
  delays?: Record<string, number>;
  // The clock calls are stamped with; Date.now by default (faked with fake timers).
  now?: () => number;
  // The bare host whose URLs the native client sends to its www form.
  portalBareHost?: string;
}

export interface Hold {
  // The held call, once it has arrived.
  readonly arrived: Promise<Record<string, unknown>>;
  // Lets the call run its body as usual.
  release(): void;
  resolveWith(value: unknown): void;
  rejectWith(text: string): void;
}

export interface FakeNative {
  readonly host: HostBridge;
  readonly state: FakeNativeState;
  readonly calls: RecordedCall[];
  readonly portalRequests: PortalRequest[];
  // The arguments of every call of `name`, oldest first.
  callsOf(name: string): Record<string, unknown>[];
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  // Keeps the next call of `name` waiting until the test lets it go.
  hold(name: string): Hold;
  override(name: string, body: CommandBody | undefined): void;
  setPortal(handler: PortalHandler | undefined): void;
}

// How the agent runs a command: inline and sync on its event loop, task on its
// runtime. The fake answers every route alike; the route is kept so that the
// table reads as the agent's does.
type Route = "inline" | "task";
// app and state are filled in by the agent itself, never read from the page.
type ArgKind = "text" | "optionalText" | "boolean" | "optionalBoolean" | "port" | "optionalPort" | "app" | "state";
type ArgSpec = [key: string, kind: ArgKind];
interface CommandSpec {
  route: Route;
  args: ArgSpec[];
}

// The command table: name, route and argument keys in declared order.
export const k_fake_command_table: Readonly<Record<string, CommandSpec>> = {
  sync_agent: { route: "task", args: [["state", "state"], ["url", "text"], ["deviceId", "text"], ["localIp", "optionalText"]] },
  enroll_agent: {
    route: "task",
    args: [
      ["url", "text"],
      ["enrollmentToken", "text"],
      ["hostname", "text"],
      ["hardwareId", "optionalText"],
      ["displayName", "optionalText"],
    ],
  },
  portal_http_get: { route: "task", args: [["url", "text"], ["deviceId", "optionalText"], ["jsonBody", "optionalBoolean"]] },
  verify_agent_registration: { route: "task", args: [["url", "text"]] },
  unregister_agent: { route: "task", args: [["url", "text"], ["deviceId", "text"]] },
  portal_http_post_json: { route: "task", args: [["url", "text"], ["body", "text"]] },
  portal_http_client_api: {
    route: "task",
    args: [
      ["url", "text"],
      ["method", "text"],
      ["body", "optionalText"],
      ["managerToken", "optionalText"],
    ],
  },
  post_wazuh_agent_config: { route: "task", args: [["url", "text"], ["deviceId", "text"]] },
  get_local_ipv4: { route: "inline", args: [] },
  get_hardware_id: { route: "inline", args: [] },
  get_computer_hostname: { route: "inline", args: [] },
  mirror_portal_device_id: { route: "inline", args: [["deviceId", "optionalText"], ["agentSyncUrl", "optionalText"]] },
  store_portal_agent_secret: { route: "inline", args: [["secretB64", "optionalText"]] },
  store_manager_session_token: { route: "inline", args: [["token", "optionalText"]] },
  read_manager_session_token: { route: "inline", args: [] },
  install_wazuh_agent: {
    route: "task",
    args: [
      ["app", "app"],
      ["managerIp", "text"],
      ["agentKey", "text"],
      ["msiDownloadUrl", "optionalText"],
    ],
  },
  apply_wazuh_manager_config: {
    route: "task",
    args: [
      ["host", "text"],
      ["port", "port"],
      ["authdPort", "optionalPort"],
      ["wazuhAgentName", "optionalText"],
      ["enrollmentPassword", "optionalText"],
    ],
  },
  get_wazuh_service_running_cmd: { route: "inline", args: [] },
  should_run_wazuh_background_cmd: { route: "inline", args: [] },
  ensure_wazuh_service_running_cmd: { route: "inline", args: [] },
  run_vuln_audit: { route: "inline", args: [] },
  get_security_posture_snapshot: { route: "task", args: [["state", "state"]] },
  get_usb_status: { route: "inline", args: [["state", "state"]] },
  set_usb_monitor_enabled: { route: "inline", args: [["state", "state"], ["enabled", "boolean"]] },
  isolate_network: { route: "task", args: [["uiState", "state"], ["state", "boolean"]] },
  audit_log_client: { route: "inline", args: [["level", "text"], ["category", "text"], ["message", "text"]] },
  get_boot_safe_mode: { route: "inline", args: [] },
  set_minimize_to_tray: { route: "inline", args: [["state", "state"], ["enabled", "boolean"]] },
  get_autostart_enabled: { route: "inline", args: [] },
  set_autostart_enabled: {
    route: "inline",
    args: [
      ["app", "app"],
      ["enabled", "boolean"],
      ["startInTrayOnLogin", "optionalBoolean"],
    ],
  },
  get_autostart_start_in_tray: { route: "inline", args: [] },
  set_autostart_start_in_tray: { route: "inline", args: [["app", "app"], ["enabled", "boolean"]] },
  get_elevation_status: { route: "inline", args: [] },
  request_admin_relaunch: { route: "inline", args: [] },
  get_anticheat_coexistence_status: { route: "inline", args: [] },
  stabilize_for_vanguard_reboot: { route: "task", args: [] },
  set_app_status: { route: "inline", args: [["state", "state"], ["status", "text"]] },
  show_main_window: { route: "inline", args: [["app", "app"]] },
  check_for_app_update: { route: "task", args: [["app", "app"]] },
  export_system_diagnostic: { route: "inline", args: [] },
  save_logs_pdf: { route: "inline", args: [["path", "text"], ["contentsB64", "text"]] },
};

export const k_fake_command_names: readonly string[] = Object.keys(k_fake_command_table);

// The framework functions in the page's grant.
const grantedFunctions = new Set([
  "event|listen",
  "event|unlisten",
  "window|is_maximized",
  "window|minimize",
  "window|toggle_maximize",
  "window|internal_toggle_maximize",
  "window|close",
  "dialog|save",
  "fs|write_file",
  "notification|is_permission_granted",
  "notification|request_permission",
  "notification|notify",
  "opener|open_url",
]);

// The JSON reader's description of a value, as the native dispatcher words it.
function describe(v: unknown): string {
  if (typeof v === "string") return `string ${JSON.stringify(v)}`;
  if (typeof v === "boolean") return `boolean \`${v}\``;
  if (typeof v === "number") return Number.isInteger(v) ? `integer \`${v}\`` : `floating point \`${v}\``;
  if (Array.isArray(v)) return "sequence";
  if (v !== null && typeof v === "object") return "map";
  return "null";
}

function convert(v: unknown, kind: Exclude<ArgKind, "app" | "state">): { ok: true; value: unknown } | { ok: false; why: string } {
  switch (kind) {
    case "text":
    case "optionalText":
      return typeof v === "string" ? { ok: true, value: v } : { ok: false, why: `invalid type: ${describe(v)}, expected a string` };
    case "boolean":
    case "optionalBoolean":
      return typeof v === "boolean"
        ? { ok: true, value: v }
        : { ok: false, why: `invalid type: ${describe(v)}, expected a boolean` };
    case "port":
    case "optionalPort":
      if (typeof v === "number" && Number.isInteger(v)) {
        return v >= 0 && v <= 65535
          ? { ok: true, value: v }
          : { ok: false, why: `invalid value: integer \`${v}\`, expected u16` };
      }
      return { ok: false, why: `invalid type: ${describe(v)}, expected u16` };
  }
}

function readArgs(name: string, specs: ArgSpec[], payload: unknown): Record<string, unknown> {
  const args: Record<string, unknown> = {};
  for (const [key, kind] of specs) {
    if (kind === "app" || kind === "state") continue;
    const fail = (why: string) => `invalid args \`${key}\` for command \`${name}\`: ${why}`;
    if (payload !== null && (typeof payload !== "object" || Array.isArray(payload))) {
      throw fail(`command ${name} expected an object of arguments but got ${describe(payload)}`);
    }
    const value = payload === null ? undefined : (payload as Record<string, unknown>)[key];
    if (value === undefined || value === null) {
      if (kind.startsWith("optional")) {
        args[key] = null;
        continue;
      }
      throw fail(`command ${name} missing required key ${key}`);
    }
    const converted = convert(value, kind);
    if (!converted.ok) throw fail(converted.why);
    args[key] = converted.value;
  }
  return args;
}

const roundTrip = <T>(value: T): T => (value === undefined ? null : JSON.parse(JSON.stringify(value))) as T;

function errorText(e: unknown): string {
  return e !== null && typeof e === "object" && "message" in e ? String((e as { message: unknown }).message) : String(e);
}

// Strict standard Base64 (padding required, no white space, zero spare bits).
function decodeBase64Strict(text: string): Uint8Array {
  if (text.length % 4 !== 0) throw "invalid length";
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text)) throw "invalid symbol";
  const binary = atob(text);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  let again = "";
  for (let i = 0; i < bytes.length; i += 0x8000) again += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  if (btoa(again) !== text) throw "invalid last symbol";
  return bytes;
}

// JSON with object keys in ascending byte order, as the native side writes its payloads.
function sortedJson(value: unknown): string {
  const sort = (v: unknown): unknown => {
    if (Array.isArray(v)) return v.map(sort);
    if (v !== null && typeof v === "object") {
      return Object.fromEntries(
        Object.keys(v as object)
          .sort()
          .map((k) => [k, sort((v as Record<string, unknown>)[k])]),
      );
    }
    return v;
  };
  return JSON.stringify(sort(value));
}

// A partial state replaces whole values, except plain records (posture, usb,
// autostart, mirror, window), whose given fields replace only those fields.
function mergeState(base: FakeNativeState, given: Partial<FakeNativeState>): FakeNativeState {
  const merged: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(given)) {
    const current = merged[key];
    const plain = (v: unknown) => v !== null && typeof v === "object" && !Array.isArray(v) && !(v instanceof Uint8Array);
    merged[key] = plain(current) && plain(value) && key !== "files" ? { ...(current as object), ...(value as object) } : value;
  }
  return merged as unknown as FakeNativeState;
}

const isBlankOrNull = (v: unknown): boolean => v === null || (typeof v === "string" && v.trim() === "");

export function createFakeNative(options: FakeNativeOptions = {}): FakeNative {
  const state = mergeState(defaultFakeState(), structuredClone(options.state ?? {}));
  const now = options.now ?? (() => Date.now());
  const bareHost = options.portalBareHost ?? "orvexia-portal.example";
  const calls: RecordedCall[] = [];
  const portalRequests: PortalRequest[] = [];
  const overrides = new Map<string, CommandBody>(Object.entries(options.overrides ?? {}));
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const holds = new Map<string, Array<(args: Record<string, unknown>) => Promise<{ value?: unknown; error?: string } | null>>>();
  let portal: PortalHandler | undefined = options.portal;

  const normaliseUrl = (url: string): string => {
    const trimmed = url.trim();
    try {
      const parsed = new URL(trimmed);
      if (parsed.hostname === bareHost) parsed.hostname = `www.${bareHost}`;
      return parsed.href;
    } catch {
      return trimmed;
    }
  };

  // Signed requests carry the four device headers when credentials are stored;
  // without them only the caller's device id, when it gave one.
  const deviceHeaders = (callerDeviceId: string | null): Record<string, string> => {
    const stored = state.mirror.deviceId;
    if (stored && state.agentSecretB64) {
      return {
        "X-Orvexia-Device-ID": stored,
        "X-Orvexia-Timestamp": String(Math.floor(now() / 1000)),
        "X-Orvexia-Signature": "fake-signature",
        "X-Orvexia-Signature-Version": "v1",
      };
    }
    const id = callerDeviceId?.trim();
    return id ? { "X-Orvexia-Device-ID": id } : {};
  };

  const send = async (
    command: string,
    method: string,
    url: string,
    headers: Record<string, string>,
    body: string | null,
    timeoutMs = 30_000,
  ): Promise<PortalHttpResult> => {
    const request: PortalRequest = {
      command,
      method,
      url: normaliseUrl(url),
      headers: { "User-Agent": "Orvexia/1.0.0", ...headers },
      body,
      timeoutMs,
    };
    portalRequests.push(structuredClone(request));
    if (!portal) throw transportError("refused", request.url);
    const reply = await portal(structuredClone(request));
    return { status: reply.status, body: reply.body };
  };

  const json = { "Content-Type": "application/json" };

  const bodies: Record<string, CommandBody> = {
    // Portal and device identity.
    sync_agent: (a) => {
      const localIp = typeof a.localIp === "string" && a.localIp !== "" ? a.localIp : undefined;
      const usbEvents = state.usbEvents.splice(0);
      const payload = {
        deviceId: a.deviceId,
        ...(localIp ? { localIp } : {}),
        posture: { ...state.posture, network_isolated: state.networkIsolated },
        ...(usbEvents.length ? { usbEvents } : {}),
      };
      return send("sync_agent", "POST", a.url as string, { ...deviceHeaders(a.deviceId as string), ...json }, sortedJson(payload));
    },
    enroll_agent: (a) => {
      const payload: Record<string, string> = {
        enrollment_token: (a.enrollmentToken as string).trim(),
        hostname: (a.hostname as string).trim(),
      };
      if (!isBlankOrNull(a.hardwareId)) payload.hardware_id = (a.hardwareId as string).trim();
      if (!isBlankOrNull(a.displayName)) payload.display_name = (a.displayName as string).trim();
      return send("enroll_agent", "POST", a.url as string, json, sortedJson(payload));
    },
    portal_http_get: async (a) => {
      const reply = await send("portal_http_get", "GET", a.url as string, deviceHeaders(a.deviceId as string | null), null);
      if (a.jsonBody !== true) return reply;
      // As the native side: a body that is one JSON text comes as the answer's value.
      try {
        return { status: reply.status, json: JSON.parse(reply.body) as unknown };
      } catch {
        return reply;
      }
    },
    verify_agent_registration: (a) => send("verify_agent_registration", "GET", a.url as string, deviceHeaders(null), null),
    unregister_agent: (a) => {
      const id = (a.deviceId as string).trim();
      if (id === "") return portalReply(400, '{"error":"empty device_id"}');
      return send("unregister_agent", "POST", a.url as string, { ...deviceHeaders(id), ...json }, sortedJson({ device_id: id }), 5_000);
    },
    portal_http_post_json: (a) => {
      let parsed: unknown;
      try {
        parsed = JSON.parse(a.body as string);
      } catch (e) {
        throw `invalid JSON body: ${errorText(e)}`;
      }
      return send("portal_http_post_json", "POST", a.url as string, { ...deviceHeaders(null), ...json }, JSON.stringify(parsed), 45_000);
    },
    portal_http_client_api: (a) => {
      const method = (a.method as string).trim().toUpperCase();
      if (!["GET", "POST", "PUT", "PATCH", "DELETE"].includes(method)) throw `unsupported HTTP method: ${a.method}`;
      const token = a.managerToken === null ? state.managerToken : (a.managerToken as string).trim();
      const headers: Record<string, string> = token ? { Authorization: `Bearer ${token}` } : {};
      const body = typeof a.body === "string" && a.body !== "" && method !== "GET" ? a.body : null;
      if (body !== null) headers["Content-Type"] = "application/json";
      const url = a.url as string;
      const signed = url.includes("/api/agent/") ? deviceHeaders(state.mirror.deviceId) : {};
      return send("portal_http_client_api", method, url, { ...signed, ...headers }, body);
    },
    post_wazuh_agent_config: (a) =>
      send(
        "post_wazuh_agent_config",
        "POST",
        a.url as string,
        { ...deviceHeaders(a.deviceId as string), ...json },
        sortedJson({ deviceId: a.deviceId }),
      ),
    get_local_ipv4: () => state.localIpv4,
    get_hardware_id: () => state.hardwareId,
    get_computer_hostname: () => state.hostname.trim() || "Orvexia-Device",
    mirror_portal_device_id: (a) => {
      const id = typeof a.deviceId === "string" ? a.deviceId.trim() : "";
      const url = typeof a.agentSyncUrl === "string" ? a.agentSyncUrl.trim() : "";
      if (id === "") state.mirror = { deviceId: null, syncUrl: null };
      else state.mirror.deviceId = id;
      state.mirror.syncUrl = url === "" ? null : url;
      return null;
    },
    store_portal_agent_secret: (a) => {
      const text = typeof a.secretB64 === "string" ? a.secretB64.trim() : "";
      if (text === "") {
        state.agentSecretB64 = null;
        return null;
      }
      let bytes: Uint8Array;
      try {
        bytes = decodeBase64Strict(text);
      } catch (e) {
        throw `agent_secret: bad base64: ${errorText(e)}`;
      }
      if (bytes.length < 16) {
        throw `agent_secret: secret too short (${bytes.length} bytes); portal must issue ≥16 bytes`;
      }
      state.agentSecretB64 = text;
      return null;
    },
    store_manager_session_token: (a) => {
      const token = typeof a.token === "string" ? a.token.trim() : "";
      state.managerToken = token === "" ? null : token;
      return null;
    },
    read_manager_session_token: () => state.managerToken,

    // Wazuh agent.
    install_wazuh_agent: (a) => {
      if ((a.managerIp as string).trim() === "") throw "Empty Wazuh manager address.";
      if ((a.agentKey as string).trim() === "") throw "Empty agent key.";
      state.wazuhInstalls.push({
        managerIp: (a.managerIp as string).trim(),
        agentKey: (a.agentKey as string).trim(),
        msiDownloadUrl: (a.msiDownloadUrl as string | null) ?? null,
      });
      state.wazuhInstalled = true;
      state.wazuhRunning = true;
      return "ok";
    },
    apply_wazuh_manager_config: (a) => {
      const host = (a.host as string).trim();
      if (host === "") throw "Празен Wazuh manager host.";
      if (["::", "[::]", "0.0.0.0", "255.255.255.255"].includes(host.toLowerCase())) {
        throw "Невалиден адрес на мениджър (напр. 0.0.0.0). Задайте публичен IP или DNS на сървъра Wazuh — не адрес за „слушане на всички интерфейси“.";
      }
      if (!state.wazuhInstalled) {
        throw "Не е намерен ossec.conf — инсталирайте Wazuh агента (влиза в инсталатора на Orvexia за Windows).";
      }
      const optional = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v.trim() : null);
      state.wazuhConfig = {
        host,
        port: a.port as number,
        authdPort: (a.authdPort as number | null) ?? 1515,
        wazuhAgentName: optional(a.wazuhAgentName),
        enrollmentPassword: optional(a.enrollmentPassword),
      };
      return "ok";
    },
    get_wazuh_service_running_cmd: () => state.wazuhInstalled && state.wazuhRunning,
    should_run_wazuh_background_cmd: () => state.bootSafeGate,
    ensure_wazuh_service_running_cmd: () => {
      if (!state.bootSafeGate || !state.wazuhInstalled) return false;
      state.wazuhRunning = true;
      return true;
    },

    // Local posture and devices.
    run_vuln_audit: () => ({
      firewall: {
        domain_enabled: state.posture.firewall_ok,
        private_enabled: state.posture.firewall_ok,
        public_enabled: state.posture.firewall_ok,
        raw_output: "",
      },
      updates: { last_check: "Unknown", pending_count: state.posture.updates_ok ? 0 : 1, details: "" },
      antivirus_active: state.posture.antivirus_active,
      uac_enabled: state.posture.uac_enabled,
      audit_timestamp: now(),
    }),
    get_security_posture_snapshot: () => state.posture,
    get_usb_status: () => state.usb,
    set_usb_monitor_enabled: (a) => {
      const on = a.enabled as boolean;
      if (!on || !state.usbMonitorEnabled) state.usb.last_scan = "none";
      state.usbMonitorEnabled = on;
      state.usb.policy_active = on;
      state.usb.last_check = String(Math.floor(now() / 1000));
      if (!on) {
        state.usb.connected_storage_devices = [];
        state.usb.blocked_count = 0;
        state.usb.allowed_count = 0;
        state.usbEvents = [];
      }
      return "ok";
    },
    isolate_network: (a) => {
      if (a.state) {
        state.networkIsolated = true;
        return `isolated (manager ${state.wazuhManagerAddress})`;
      }
      state.networkIsolated = false;
      return "restored";
    },

    // Application core.
    audit_log_client: (a) => {
      const level = (a.level as string).trim().toLowerCase();
      state.audit.push({
        level: level === "warn" || level === "warning" ? "WARN" : level === "error" ? "ERROR" : "INFO",
        category: a.category as string,
        message: a.message as string,
      });
      return null;
    },
    get_boot_safe_mode: () => state.bootSafe,
    set_minimize_to_tray: (a) => {
      state.minimizeToTray = a.enabled as boolean;
      return "ok";
    },

    // Desktop integration.
    get_autostart_enabled: () => state.autostart.enabled,
    set_autostart_enabled: (a) => {
      state.autostart.enabled = a.enabled as boolean;
      if (a.startInTrayOnLogin !== null) state.autostart.startInTray = a.startInTrayOnLogin as boolean;
      return "ok";
    },
    get_autostart_start_in_tray: () => state.autostart.startInTray,
    set_autostart_start_in_tray: (a) => {
      state.autostart.startInTray = a.enabled as boolean;
      return "ok";
    },
    get_elevation_status: () => ({ elevated: state.elevated, bootSafeLaunch: state.bootSafe }),
    request_admin_relaunch: () => {
      if (state.elevated) return "already_elevated";
      throw "Administrator elevation is unavailable (anti-cheat coexistence or ORVEXIA_SKIP_AUTO_ELEVATE).";
    },
    get_anticheat_coexistence_status: (): AnticheatCoexistenceStatus => ({
      kernelAnticheatPresent: state.kernelAnticheat.length > 0,
      detectedProducts: [...state.kernelAnticheat],
      gentleModeActive: state.kernelAnticheat.length > 0,
      usesDelayedLogonLauncher: false,
    }),
    stabilize_for_vanguard_reboot: () => {
      if (state.kernelAnticheat.length === 0) return "no_kernel_ac";
      if (!state.elevated) {
        throw "Administrator rights are required. Close the app, open it again, and approve the UAC prompt.";
      }
      return "ok";
    },
    set_app_status: (a) => {
      const word = (a.status as string).trim().toLowerCase();
      state.trayLevel = ["ok", "green", "secure"].includes(word) ? 0 : ["red", "risk", "isolated"].includes(word) ? 2 : 1;
      return "ok";
    },
    show_main_window: (_a, fake) => {
      state.window.visible = true;
      state.window.minimized = false;
      fake.emit("main-window-shown", null);
      return "ok";
    },
    check_for_app_update: () => state.update,
    export_system_diagnostic: (): RuntimeDiagnostics => ({
      appVersion: "1.0.0",
      bootSafeMode: state.bootSafe,
      autostartEnabled: state.autostart.enabled,
      autostartDelayedTask: false,
      kernelAnticheat: [...state.kernelAnticheat],
      wazuhServiceRunning: state.wazuhInstalled && state.wazuhRunning,
      wazuhServiceState: state.wazuhInstalled ? (state.wazuhRunning ? "STATE : 4 RUNNING" : "STATE : 1 STOPPED") : null,
      scheduledTasks: [],
      panicLogTail: [...state.panicLogTail],
    }),
    save_logs_pdf: (a) => {
      const payload = (a.contentsB64 as string).trim();
      if (payload === "") throw "empty PDF payload";
      let bytes: Uint8Array;
      try {
        bytes = decodeBase64Strict(payload);
      } catch (e) {
        throw `invalid base64: ${errorText(e)}`;
      }
      const path = (a.path as string).trim();
      if (path === "") throw "empty save path";
      state.files[path] = bytes;
      return null;
    },
  };

  const frameworkFunction = (name: string, args: Record<string, unknown>): unknown => {
    if (!grantedFunctions.has(name)) throw `Command ${name} not allowed by ACL`;
    const text = (key: string) => (typeof args[key] === "string" ? (args[key] as string) : "");
    switch (name) {
      case "dialog|save": {
        const chosen = state.saveDialogAnswer;
        if (chosen !== null) state.savedPaths.push(chosen);
        return chosen;
      }
      case "fs|write_file": {
        const path = text("path");
        if (!state.savedPaths.includes(path)) throw "file write refused: not a path chosen in the save dialog";
        if (state.fileWriteError !== null) throw state.fileWriteError;
        try {
          state.files[path] = decodeBase64Strict(text("contentsB64"));
        } catch (e) {
          throw `invalid base64: ${errorText(e)}`;
        }
        return null;
      }
      case "notification|is_permission_granted":
        return state.notificationsGranted;
      case "notification|request_permission":
        return state.notificationsGranted ? "granted" : "denied";
      case "notification|notify":
        state.notifications.push({ title: text("title"), body: text("body") });
        return null;
      case "opener|open_url": {
        const url = text("url");
        if (!/^(mailto:|tel:|http:\/\/|https:\/\/)/i.test(url)) throw `URL not allowed: ${url}`;
        state.opened.push(url);
        return null;
      }
      default:
        throw `Command ${name} is handled by the page bridge`;
    }
  };

  const run = async (name: string, payload: unknown): Promise<unknown> => {
    if (name.includes("|")) {
      return frameworkFunction(name, (payload ?? {}) as Record<string, unknown>);
    }
    const entry = Object.hasOwn(k_fake_command_table, name) ? k_fake_command_table[name] : undefined;
    if (!entry) throw `Command ${name} not found`;
    const args = readArgs(name, entry.args, payload);
    const gates = holds.get(name);
    if (gates && gates.length > 0) {
      const outcome = await gates.shift()!(args);
      if (outcome?.error !== undefined) throw outcome.error;
      if (outcome && "value" in outcome) return outcome.value;
    }
    const delay = options.delays?.[name];
    if (delay) await new Promise((r) => setTimeout(r, delay));
    const body = overrides.get(name) ?? bodies[name];
    return body(args, fake);
  };

  const host: HostBridge = {
    invoke(command: string, args: unknown) {
      const payload = roundTrip(args === undefined ? {} : args);
      calls.push({ kind: "invoke", name: String(command), args: payload, at: now() });
      // Answered asynchronously, as over the real bridge.
      return Promise.resolve()
        .then(() => run(String(command), payload))
        .then(
          (value) => roundTrip(value),
          (e: unknown) => {
            throw errorText(e);
          },
        );
    },
    listen(event: string, handler: (payload: unknown) => void): Unlisten {
      calls.push({ kind: "listen", name: event, args: null, at: now() });
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (p: unknown) => handler(p);
      listeners.get(event)!.add(entry);
      return () => {
        listeners.get(event)?.delete(entry);
      };
    },
    windowControl(operation: string) {
      calls.push({ kind: "window", name: operation, args: null, at: now() });
      return Promise.resolve().then(() => {
        const w = state.window;
        switch (operation) {
          case "is-maximized":
            return w.maximized;
          case "minimize":
            w.minimized = true;
            break;
          case "toggle-maximize":
          case "internal-toggle-maximize":
            w.maximized = !w.maximized;
            break;
          case "close":
            if (state.minimizeToTray) w.visible = false;
            else w.closed = true;
            break;
          case "start-drag":
            w.drags += 1;
            break;
          default:
            throw `unknown window operation: ${operation}`;
        }
        return undefined;
      });
    },
  };

  const fake: FakeNative = {
    host,
    state,
    calls,
    portalRequests,
    callsOf: (name) =>
      calls.filter((c) => c.kind === "invoke" && c.name === name).map((c) => c.args as Record<string, unknown>),
    emit(event, payload) {
      for (const fn of [...(listeners.get(event) ?? [])]) {
        try {
          fn(roundTrip(payload));
        } catch (e) {
          console.error("[orvexia]", e);
        }
      }
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    hold(name) {
      let signalArrived!: (args: Record<string, unknown>) => void;
      let decide!: (outcome: { value?: unknown; error?: string } | null) => void;
      const arrived = new Promise<Record<string, unknown>>((r) => (signalArrived = r));
      const decided = new Promise<{ value?: unknown; error?: string } | null>((r) => (decide = r));
      if (!holds.has(name)) holds.set(name, []);
      holds.get(name)!.push((args) => {
        signalArrived(args);
        return decided;
      });
      return {
        arrived,
        release: () => decide(null),
        resolveWith: (value) => decide({ value }),
        rejectWith: (text) => decide({ error: text }),
      };
    },
    override(name, body) {
      if (body) overrides.set(name, body);
      else overrides.delete(name);
    },
    setPortal(handler) {
      portal = handler;
    },
  };
  return fake;
}

// Puts the fake where the page's native door looks for the host; the returned
// function takes it away again.
export function installFakeNative(fake: FakeNative): () => void {
  Object.defineProperty(window, "__orvexia", { value: fake.host, configurable: true, writable: false });
  return () => {
    delete (window as { __orvexia?: unknown }).__orvexia;
  };
}
