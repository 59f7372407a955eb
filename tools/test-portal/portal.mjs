#!/usr/bin/env node
// A stateful HTTPS stand-in for the organisation portal, for integration and
// end-to-end tests. Node built-ins only; listens on 127.0.0.1 only.
//
//   node portal.mjs --dir <state folder> [--lifetime <s>] [--window <s>]
//                   [--origin <page origin>]... [--strict-codes] [--good-port <n>]
//                   [--host <name>]...
//   node portal.mjs --sign <secret b64> <timestamp> <method> <path> <body file>
//
// Serving: generates a test CA and leaves in <dir>/certs (fresh per run), opens
// one TLS port per leaf plus a second origin and a plain http port, all on ports
// the OS picks (the good server on --good-port when given: the test build of the
// page enrols against a fixed address), and writes them to <dir>/ports.json (written whole, then
// renamed). Every request is appended to <dir>/requests.jsonl. Devices known to
// the portal are those it enrolled plus those in <dir>/devices.json
// ({"<device id>": "<secret b64>"}), read at each request. It exits after the
// lifetime (default 600 s), on SIGTERM, or on GET /__test/shutdown.
//
// The agent routes under /api/agent/ and the manager's client routes under
// /api/client/ keep state (devices, tickets, sessions, measure notes) for the
// life of the process; /__test/ control routes set per-route knobs, read the
// request records and change that state. README.md lists them.
//
// --sign prints the v1 signature the portal expects for the given inputs, so
// tests can check fixed vectors against this independent implementation.

import crypto from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import zlib from 'node:zlib';

import * as fixtures from './fixtures.mjs';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
function allArgs(name) {
  const out = [];
  process.argv.forEach((a, i) => {
    if (a === name && i + 1 < process.argv.length) out.push(process.argv[i + 1]);
  });
  return out;
}

const sha256Hex = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function signatureV1(secret, timestamp, method, rawPath, body) {
  const text = `${timestamp}\n${method}\n${rawPath}\n${sha256Hex(body)}`;
  return crypto.createHmac('sha256', secret).update(text, 'utf8').digest('base64');
}

if (process.argv.includes('--sign')) {
  const i = process.argv.indexOf('--sign');
  const [secretB64, ts, method, rawPath, bodyFile] = process.argv.slice(i + 1, i + 6);
  const body = bodyFile ? fs.readFileSync(bodyFile) : Buffer.alloc(0);
  process.stdout.write(signatureV1(Buffer.from(secretB64, 'base64'), ts, method, rawPath, body) + '\n');
  process.exit(0);
}

const dir = arg('--dir');
if (!dir) {
  process.stderr.write('usage: portal.mjs --dir <state folder> [--lifetime <s>] [--window <s>] ' +
    '[--origin <page origin>]... [--strict-codes] [--good-port <n>] [--host <name>]...\n');
  process.exit(2);
}
const lifetimeMs = Number(arg('--lifetime', '600')) * 1000;
const windowSeconds = Number(arg('--window', '300'));
const goodPort = Number(arg('--good-port', '0'));
// The page's origins that may read the release route from a browser: the
// agent's own scheme by default; the Chromium harness adds its http origin.
const allowedOrigins = new Set(allArgs('--origin').length ? allArgs('--origin') : ['orvexia://localhost']);
// Strict: only pairing codes issued through /__test/enrollment-codes enrol,
// each once. Otherwise every code but "invalid" enrols.
const strictCodes = process.argv.includes('--strict-codes');
fs.mkdirSync(dir, { recursive: true });

// ---------------------------------------------------------------- certificates

const certDir = path.join(dir, 'certs');
fs.mkdirSync(certDir, { recursive: true });
const ossl = (...args) => execFileSync('openssl', args, { cwd: certDir, stdio: ['ignore', 'ignore', 'pipe'] });
const newKey = (name) => ossl('genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', `${name}.key`);

newKey('ca');
ossl('req', '-x509', '-new', '-key', 'ca.key', '-sha256', '-days', '2', '-subj', '/CN=Orvexia Test CA',
  '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
  '-out', 'ca.pem');

function leaf(name, { san, days = 2, key = name }) {
  if (!fs.existsSync(path.join(certDir, `${key}.key`))) newKey(key);
  fs.writeFileSync(path.join(certDir, `${name}.ext`),
    `subjectAltName=${san}\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n`);
  ossl('req', '-new', '-key', `${key}.key`, '-subj', '/CN=localhost', '-out', `${name}.csr`);
  // A negative day count gives a certificate whose validity ended before now.
  ossl('x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key', '-set_serial',
    `0x${crypto.randomBytes(8).toString('hex')}`, '-days', String(days), '-sha256', '-extfile', `${name}.ext`,
    '-out', `${name}.pem`);
  return {
    key: fs.readFileSync(path.join(certDir, `${key}.key`)),
    cert: fs.readFileSync(path.join(certDir, `${name}.pem`)),
  };
}

const localSan = 'DNS:localhost,IP:127.0.0.1';
// The good leaf also names each --host: a client that resolves such a name to
// the loopback (a private hosts file) reaches the portal as that host.
const goodSan = [localSan, ...allArgs('--host').map((h) => `DNS:${h}`)].join(',');
const leaves = {
  good: leaf('good', { san: goodSan }),
  otherkey: leaf('otherkey', { san: localSan }),
  // These two share the good leaf's key, so a pin alone would accept them: the
  // host-name and validity checks must run first.
  wronghost: leaf('wronghost', { san: 'DNS:wrong-host.example', key: 'good' }),
  expired: leaf('expired', { san: localSan, days: -1, key: 'good' }),
};

function spkiPin(certPem) {
  const der = crypto.createPublicKey(certPem).export({ type: 'spki', format: 'der' });
  return sha256Hex(der);
}

// --------------------------------------------------------------------- state

const startedAt = Date.now();
const requestLog = path.join(dir, 'requests.jsonl');
const codesFile = path.join(dir, 'enrollment-codes.txt');
const records = [];
const failCounters = new Map();
let nextDevice = 1;
let nextWazuhAgent = 1;
let nextTicket = 1001;

// Device id -> record. Devices of devices.json get a record when first used;
// their secret stays in the file (secret null here).
const devices = new Map();
const codes = new Map(); // pairing code -> { code, issuedAt, usedBy }
const tickets = new Map(); // ticket id -> ticket with its owner device
const seededTickets = new Set();
const sessions = new Map(); // manager token -> { email }
const measures = fixtures.clientMeasures();
// What the sync reply and the statistics say about every device.
const agentState = {
  deviceStatus: 'SECURE',
  wazuhStatus: 'active',
  message: 'Posture received.',
  monitoredDomain: 'orvexia-test.example',
  wazuh: true,
};
let releaseVersion = '1.0.0';

const managerAccounts = new Map([
  ['manager@orvexia-test.example', { id: 'usr-11', name: 'Ивана Георгиева', password: 'manager-pass' }],
  ['mfa@orvexia-test.example', { id: 'usr-12', name: 'Peter Mfa', password: 'manager-pass', mfa: true }],
]);
const organization = { id: 'org-7', name: 'Orvexia Test Ltd.', slug: 'orvexia-test' };

function fileDevices() {
  try {
    const parsed = JSON.parse(fs.readFileSync(path.join(dir, 'devices.json'), 'utf8'));
    return parsed && typeof parsed === 'object' ? parsed : {};
  } catch {
    return {}; // no file yet
  }
}

function knownSecret(deviceId) {
  const rec = devices.get(deviceId);
  if (rec?.secret) return rec.secret;
  const fromFile = fileDevices()[deviceId];
  return typeof fromFile === 'string' ? Buffer.from(fromFile, 'base64') : null;
}

// The record of a device the portal knows, made on first use for devices.json
// entries; null for an unknown id.
function deviceRecord(id) {
  if (devices.has(id)) return devices.get(id);
  if (typeof fileDevices()[id] !== 'string') return null;
  const rec = newDeviceRecord(id, null, {});
  devices.set(id, rec);
  return rec;
}

function newDeviceRecord(id, secret, { hostname = '', displayName = null, hardwareId = null }) {
  return {
    id, secret, state: 'active', revokeStatus: 404, hostname, displayName, hardwareId,
    enrolledAt: Date.now(), wazuhId: String(nextWazuhAgent++).padStart(3, '0'),
    syncCount: 0, lastSyncAt: null, localIp: null, osName: null,
  };
}

function verifySignature(req, body) {
  const id = req.headers['x-orvexia-device-id'];
  const ts = req.headers['x-orvexia-timestamp'];
  const sig = req.headers['x-orvexia-signature'];
  const version = req.headers['x-orvexia-signature-version'];
  if (id === undefined || ts === undefined || sig === undefined || version === undefined) return 'missing';
  if (version !== 'v1') return 'bad-version';
  const secret = knownSecret(id);
  if (!secret) return 'unknown-device';
  if (!/^\d+$/.test(ts) || Math.abs(Date.now() / 1000 - Number(ts)) > windowSeconds) return 'stale';
  // The path exactly as it arrived, before any decoding; the query is not signed.
  const rawPath = req.url.split('?')[0];
  const expected = Buffer.from(signatureV1(secret, ts, req.method, rawPath, body));
  const given = Buffer.from(sig);
  return expected.length === given.length && crypto.timingSafeEqual(expected, given) ? 'valid' : 'invalid';
}

const CODE_SYMBOLS = '23456789ABCDEFGHJKLMNPQRSTUVWXYZ';
function issueCode() {
  let code;
  do {
    code = Array.from({ length: 7 }, () => CODE_SYMBOLS[crypto.randomInt(CODE_SYMBOLS.length)]).join('');
  } while (codes.has(code));
  const entry = { code, issuedAt: new Date().toISOString(), usedBy: null };
  codes.set(code, entry);
  fs.appendFileSync(codesFile, code + '\n');
  process.stdout.write(`[test-portal] pairing code: ${code}\n`);
  return entry;
}

// ------------------------------------------------------------------- routes

// Every route a knob can be set on, by name.
const ROUTES = [
  'enroll', 'sync', 'unregister', 'device', 'wazuh-agent-config', 'stats', 'summary', 'nis2-summary',
  'nis2-deadlines', 'logs', 'app-release', 'tickets', 'ticket', 'ticket-create', 'agent-other',
  'client-login', 'client-logout', 'client-nis2-compliance', 'client-nis2-measures',
  'client-nis2-measures-write', 'client-incidents', 'client-risks', 'client-nis2-policy-uploads',
  'client-suppliers', 'client-training',
];
const DEVICE_READS = new Set(['stats', 'summary', 'nis2-summary', 'nis2-deadlines', 'logs']);
const CLIENT_READS = new Set(['nis2-compliance', 'incidents', 'risks', 'nis2-policy-uploads', 'suppliers', 'training']);

// The route of a request from its method and raw path: { name, params,
// methods } where methods lists what the path accepts; null outside the
// portal's API. Segments are matched raw and decoded one by one, so an id
// holding an encoded "/" stays one segment.
function resolveRoute(method, rawPath) {
  const raw = rawPath.split('/').slice(1);
  let segs;
  try {
    segs = raw.map((s) => decodeURIComponent(s));
  } catch {
    return { name: 'bad-path', params: {}, methods: [] };
  }
  const byMethod = (table, params = {}) => {
    const name = table[method];
    return { name: name ?? 'wrong-method', params, methods: Object.keys(table), routeOfPath: Object.values(table)[0] };
  };
  if (segs[0] === 'api' && segs[1] === 'agent' && segs.length >= 3) {
    const s = segs.slice(2);
    if (s.length === 1) {
      switch (s[0]) {
        case 'enroll': return byMethod({ POST: 'enroll' });
        case 'sync': return byMethod({ POST: 'sync' });
        case 'unregister': return byMethod({ POST: 'unregister' });
        case 'wazuh-agent-config': return byMethod({ POST: 'wazuh-agent-config' });
        case 'app-release': return byMethod({ GET: 'app-release', OPTIONS: 'app-release' });
        case 'device': return byMethod({ GET: 'device' });
        case 'tickets': return byMethod({ GET: 'tickets', POST: 'ticket-create' });
        default: break;
      }
    }
    if (s.length === 2 && s[0] === 'device' && s[1] !== '') return byMethod({ GET: 'device' }, { id: s[1] });
    if (s.length === 2 && s[0] === 'tickets' && s[1] !== '') return byMethod({ GET: 'ticket' }, { ticketId: s[1] });
    if (s.length === 2 && s[0] !== '' && DEVICE_READS.has(s[1])) return byMethod({ GET: s[1] }, { id: s[0] });
    // Any other agent path: signed, answered with a plain acknowledgement.
    return { name: 'agent-other', params: {}, methods: [method] };
  }
  if (segs[0] === 'api' && segs[1] === 'client') {
    const s = segs.slice(2).join('/');
    if (s === 'desktop-auth/login') return byMethod({ POST: 'client-login' });
    if (s === 'desktop-auth/logout') return byMethod({ POST: 'client-logout' });
    if (s === 'nis2-measures') return byMethod({ GET: 'client-nis2-measures', POST: 'client-nis2-measures-write' });
    if (CLIENT_READS.has(s)) return byMethod({ GET: `client-${s}` });
    return { name: 'client-unknown', params: {}, methods: [] };
  }
  return null;
}

const isSignedRoute = (name) => !['enroll', 'app-release', 'bad-path'].includes(name);

// ------------------------------------------------------------------- knobs

// Route name -> { status, empty, body, contentType, delay, drop, times,
// spelling, alerts, latestVersion }.
const knobs = new Map();
const KNOB_FIELDS = new Set(['status', 'empty', 'body', 'contentType', 'delay', 'drop', 'times', 'spelling', 'alerts', 'latestVersion']);

function parseKnob(doc) {
  const knob = {};
  for (const [k, v] of Object.entries(doc)) {
    if (!KNOB_FIELDS.has(k)) throw new Error(`unknown knob field ${k}`);
    knob[k] = v;
  }
  for (const k of ['status', 'delay', 'times', 'alerts']) {
    if (knob[k] === undefined) continue;
    knob[k] = Number(knob[k]);
    if (!Number.isInteger(knob[k]) || knob[k] < 0) throw new Error(`${k} must be a whole number`);
  }
  if (knob.status !== undefined && (knob.status < 100 || knob.status > 599)) throw new Error('status must be 100 to 599');
  for (const k of ['empty', 'drop']) {
    if (knob[k] !== undefined) knob[k] = knob[k] === true || knob[k] === 'true' || knob[k] === '1' || knob[k] === '';
  }
  if (knob.body !== undefined && typeof knob.body !== 'string') knob.body = JSON.stringify(knob.body);
  return knob;
}

// The knob of a route for this request, counting down a limited one.
function takeKnob(name) {
  const knob = knobs.get(name);
  if (!knob) return null;
  if (knob.times !== undefined) {
    knob.times -= 1;
    if (knob.times <= 0) knobs.delete(name);
  }
  return knob;
}

const spellings = (knob) => new Set(String(knob?.spelling ?? '').split(',').map((s) => s.trim()).filter(Boolean));
const is2xx = (status) => status >= 200 && status <= 299;
// A knob that answers in place of the route: a failure status, a fixed body,
// an empty body. A 2xx status alone only changes the route's own status.
const replaces = (knob) => knob && (knob.empty || knob.body !== undefined || (knob.status !== undefined && !is2xx(knob.status)));

function knobReply(knob) {
  const status = knob.status ?? 200;
  if (knob.empty) return { status, text: '' };
  if (knob.body !== undefined) {
    let contentType = knob.contentType;
    if (!contentType) {
      try {
        JSON.parse(knob.body);
        contentType = 'application/json';
      } catch {
        contentType = 'text/plain; charset=utf-8';
      }
    }
    return { status, text: knob.body, contentType };
  }
  // A failure without an error text: the page falls back to its own wording.
  return { status, json: { ok: false } };
}

// ------------------------------------------------------------------ replies

// The content coding a reply goes out in: the first of gzip, deflate and br that
// the request's Accept-Encoding allows (a q of 0 refuses it), as a portal's front
// end compresses; none without the header.
const CODINGS = {
  gzip: (bytes) => zlib.gzipSync(bytes),
  deflate: (bytes) => zlib.deflateSync(bytes),
  br: (bytes) => zlib.brotliCompressSync(bytes),
};
function replyCoding(req) {
  const accepted = new Set();
  for (const item of String(req?.headers['accept-encoding'] ?? '').split(',')) {
    const [name, ...params] = item.trim().toLowerCase().split(';').map((p) => p.trim());
    const q = params.find((p) => p.startsWith('q='));
    if (name && (q === undefined || Number(q.slice(2)) > 0)) accepted.add(name);
  }
  return Object.keys(CODINGS).find((c) => accepted.has(c)) ?? null;
}

function reply(res, status, body, headers = {}) {
  let bytes = Buffer.isBuffer(body) ? body : Buffer.from(body ?? '');
  const coding = bytes.length ? replyCoding(res.req) : null;
  if (coding) {
    bytes = CODINGS[coding](bytes);
    headers = { ...headers, 'Content-Encoding': coding };
  }
  res.writeHead(status, { 'Content-Length': bytes.length, ...headers });
  res.end(bytes);
}

// /__test/gzip-bomb/<n>: n zero bytes gzipped, whatever the request accepts.
const bombs = new Map();
function gzipBomb(n) {
  if (!bombs.has(n)) bombs.set(n, zlib.gzipSync(Buffer.alloc(n), { level: 9 }));
  return bombs.get(n);
}
const json = (res, status, value) => reply(res, status, JSON.stringify(value), { 'Content-Type': 'application/json' });

function send(res, result, headers = {}) {
  if (result.json !== undefined) {
    return reply(res, result.status, JSON.stringify(result.json), { 'Content-Type': 'application/json', ...headers });
  }
  const h = result.contentType ? { 'Content-Type': result.contentType, ...headers } : headers;
  return reply(res, result.status, result.text ?? '', h);
}

const ok = (value, status = 200) => ({ status, json: value });
const fail = (status, error, extra = {}) => ({ status, json: { ok: false, error, ...extra } });

function parseJsonObject(body) {
  try {
    const doc = JSON.parse(body.toString('utf8'));
    return doc && typeof doc === 'object' && !Array.isArray(doc) ? doc : null;
  } catch {
    return null;
  }
}

const nonEmptyText = (v) => typeof v === 'string' && v.trim() !== '';

// --------------------------------------------------------------- agent routes

function portalOrigin(req) {
  return `https://127.0.0.1:${req.socket.localPort}`;
}

function wazuhRecord(dev, withSyscheck) {
  if (!agentState.wazuh) return null;
  const now = Date.now();
  const w = {
    id: dev.wazuhId,
    name: dev.hostname || 'Orvexia-Device',
    status: agentState.wazuhStatus,
    lastKeepAlive: new Date(dev.lastSyncAt ?? now).toISOString(),
    ip: dev.localIp,
    version: 'Wazuh v4.9.2',
    osName: dev.osName ?? 'Microsoft Windows 11 Pro',
  };
  if (withSyscheck) {
    w.syscheckLastStart = new Date(now - 2 * 3_600_000).toISOString();
    w.syscheckLastEnd = new Date(now - 2 * 3_600_000 + 7 * 60_000).toISOString();
  }
  return w;
}

// The signed device, which must still be enrolled; the id a request names
// (path, body or query) must be that device.
function signedDevice(req, namedId) {
  const id = req.headers['x-orvexia-device-id'];
  if (namedId !== undefined && namedId !== id) return { error: fail(403, 'device id does not match the signature') };
  const dev = deviceRecord(id);
  if (!dev || dev.state !== 'active') return { error: fail(404, 'device not found') };
  return { dev };
}

function enroll(req, body, knob) {
  const doc = parseJsonObject(body);
  if (!doc) return { status: 400, json: { error: 'invalid json' } };
  if (typeof doc.enrollment_token !== 'string' || doc.enrollment_token.trim() === '') {
    return { status: 400, json: { error: 'enrollment_token required' } };
  }
  const code = doc.enrollment_token.trim();
  const issued = codes.get(code);
  if (code === 'invalid' || (strictCodes && (!issued || issued.usedBy))) {
    return { status: 401, json: { error: 'invalid token' } };
  }
  const flags = spellings(knob);
  // Without a token field the page keeps the pairing code as its device token,
  // so the portal knows the device by the code.
  const deviceId = flags.has('no-token') ? code : `dev-${process.pid}-${nextDevice++}`;
  const secret = crypto.randomBytes(32);
  const dev = newDeviceRecord(deviceId, secret, {
    hostname: typeof doc.hostname === 'string' ? doc.hostname : '',
    displayName: nonEmptyText(doc.display_name) ? doc.display_name : null,
    hardwareId: nonEmptyText(doc.hardware_id) ? doc.hardware_id : null,
  });
  devices.set(deviceId, dev);
  if (issued) issued.usedBy = deviceId;

  if (flags.has('json-text')) return { status: 200, text: JSON.stringify(`  ${deviceId}  `), contentType: 'application/json' };
  if (flags.has('plain-text')) return { status: 200, text: `${deviceId}\n`, contentType: 'text/plain; charset=utf-8' };
  const snake = flags.has('snake');
  const field = (camel, snakeName) => (snake ? snakeName : camel);
  const port = (n) => (flags.has('text-ports') ? String(n) : n);
  const tokenAliases = ['access_token', 'accessToken', 'jwt', 'activation_token', 'activationToken', 'enrollment_token', 'enrollmentToken'];
  const out = {};
  if (!flags.has('no-token')) out[tokenAliases.find((a) => flags.has(a)) ?? 'token'] = deviceId;
  out.deviceId = deviceId;
  if (!flags.has('no-secret')) out[field('agentSecret', 'agent_secret')] = secret.toString('base64');
  if (!flags.has('no-wazuh')) {
    out.wazuhManager = { host: '127.0.0.1', port: port(1514) };
    out[field('wazuhAgentName', 'wazuh_agent_name')] = nonEmptyText(doc.hostname) ? doc.hostname : 'Orvexia-Device';
    out[field('wazuhEnrollmentPassword', 'wazuh_enrollment_password')] = 'test-enrolment-pass';
    out[field('wazuhAuthdPort', 'wazuh_authd_port')] = port(1515);
    if (flags.has('agent-key')) {
      out[field('wazuhAgentKey', 'wazuh_agent_key')] =
        Buffer.from(`${dev.wazuhId} ${deviceId} any ${crypto.randomBytes(16).toString('hex')}`).toString('base64');
    }
  }
  return ok(out);
}

function sync(req, body) {
  const doc = parseJsonObject(body);
  if (!doc) return fail(400, 'invalid json');
  const { dev, error } = signedDevice(req, doc.deviceId);
  if (error) return error;
  dev.syncCount += 1;
  dev.lastSyncAt = Date.now();
  if (nonEmptyText(doc.localIp)) dev.localIp = doc.localIp;
  const posture = doc.posture && typeof doc.posture === 'object' ? doc.posture : {};
  if (!dev.hostname && nonEmptyText(posture.hostname)) dev.hostname = posture.hostname;
  if (nonEmptyText(posture.osVersion)) dev.osName = `Microsoft ${posture.osVersion}`;
  dev.lastPosture = posture;
  return ok({
    ok: true,
    path: '/api/agent/sync',
    deviceStatus: agentState.deviceStatus,
    message: agentState.message,
    monitoredDomain: agentState.monitoredDomain,
    wazuh: wazuhRecord(dev, true),
  });
}

function unregister(req, body) {
  const doc = parseJsonObject(body);
  if (!doc || !nonEmptyText(doc.device_id)) return fail(400, 'device_id required');
  const { dev, error } = signedDevice(req, doc.device_id);
  if (error) return error;
  dev.state = 'unregistered';
  dev.unregisteredAt = Date.now();
  return ok({ ok: true });
}

function deviceCheck(req, params, server) {
  const headerId = req.headers['x-orvexia-device-id'];
  if (params.id === undefined) return ok({ deviceId: headerId, registered: true, server });
  if (params.id !== headerId) return fail(403, 'device id does not match the signature');
  const dev = deviceRecord(params.id);
  if (dev?.state === 'revoked') return fail(dev.revokeStatus, 'device revoked');
  if (!dev || dev.state !== 'active') return fail(404, 'device not found');
  return ok({ deviceId: dev.id, registered: true, hostname: dev.hostname, displayName: dev.displayName, server });
}

function wazuhAgentConfig(req, body, knob) {
  const doc = parseJsonObject(body);
  if (!doc) return fail(400, 'invalid json');
  const { error } = signedDevice(req, doc.deviceId);
  if (error) return error;
  const flags = spellings(knob);
  if (flags.has('no-manager')) return ok({ ok: true });
  const port = (n) => (flags.has('text-ports') ? String(n) : n);
  return ok({
    ok: true,
    wazuhManager: { host: '127.0.0.1', port: port(1514) },
    wazuhEnrollmentPassword: 'test-enrolment-pass',
    wazuhAuthdPort: port(1515),
  });
}

const alertCache = new Map();
function alertsFor(knob) {
  if (!knob?.alerts) return fixtures.fixedAlerts(startedAt);
  if (!alertCache.has(knob.alerts)) alertCache.set(knob.alerts, fixtures.generatedAlerts(startedAt, knob.alerts, 720));
  return alertCache.get(knob.alerts);
}

function deviceRead(name, req, params, query, knob) {
  const { dev, error } = signedDevice(req, params.id);
  if (error) return error;
  const flags = spellings(knob);
  switch (name) {
    case 'stats': {
      const w = wazuhRecord(dev, false);
      return ok({ device: { id: dev.id, hostname: dev.hostname, displayName: dev.displayName }, wazuh: w });
    }
    case 'summary':
      return ok(fixtures.securitySummary(flags, { id: dev.wazuhId, name: dev.hostname || 'Orvexia-Device' }));
    case 'nis2-summary':
      return ok(fixtures.nis2Summary(flags));
    case 'nis2-deadlines': {
      const now = Date.now();
      const incidents = fixtures.nis2Incidents(startedAt).map(({ deadlines, ...rest }) => ({ ...rest, deadlines: deadlines(now) }));
      return ok({ incidents });
    }
    case 'logs': {
      const whole = (v) => (v !== null && /^\d+$/.test(v) ? Number(v) : NaN);
      const limit = whole(query.get('limit'));
      if (!(limit >= 1 && limit <= 50_000)) return fail(400, 'limit must be a whole number from 1 to 50000');
      let alerts = alertsFor(knob);
      if (query.has('hours')) {
        const hours = whole(query.get('hours'));
        if (!(hours >= 1)) return fail(400, 'hours must be a whole number of at least 1');
        const since = Date.now() - hours * 3_600_000;
        alerts = alerts.filter((a) => Date.parse(a.timestamp) >= since);
      }
      return ok({ ok: true, alerts: alerts.slice(0, limit), retentionDays: 30, windowHours: 720, maxRows: limit });
    }
    default:
      return fail(404, 'not found');
  }
}

function appRelease(req, knob) {
  const version = knob?.latestVersion ?? releaseVersion;
  const origin = portalOrigin(req);
  return ok({
    latestVersion: version,
    windowsUrl: `${origin}/downloads/Orvexia_${version}_x64-setup.exe`,
    macOsArm64Url: `${origin}/downloads/Orvexia_${version}_aarch64.dmg`,
    macOsX64Url: `${origin}/downloads/Orvexia_${version}_x64.dmg`,
    portalHomeUrl: `${origin}/`,
  });
}

// Cross-origin reads of the release route from the page's allowed origins.
function corsHeaders(req) {
  const origin = req.headers.origin;
  if (!origin || !allowedOrigins.has(origin)) return {};
  return { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
}

function seedTicketsOnce(deviceId) {
  if (seededTickets.has(deviceId)) return;
  seededTickets.add(deviceId);
  for (const t of fixtures.seedTickets(startedAt)) addTicket(deviceId, t);
}

function addTicket(deviceId, t) {
  const id = `T-${nextTicket++}`;
  const ticket = { ...t, id, owner: deviceId, comments: [] };
  tickets.set(id, ticket);
  for (const c of t.comments ?? []) addComment(ticket, c);
  return ticket;
}

function addComment(ticket, { fromAdmin, createdAt, message }) {
  const comment = { id: `c-${ticket.id}-${ticket.comments.length + 1}`, fromAdmin, createdAt: createdAt ?? new Date().toISOString(), message };
  ticket.comments.push(comment);
  return comment;
}

const ticketView = ({ owner, ...t }) => t;

function ticketList(req, query) {
  if (!query.has('deviceId')) return fail(400, 'deviceId required');
  const { dev, error } = signedDevice(req, query.get('deviceId'));
  if (error) return error;
  seedTicketsOnce(dev.id);
  const mine = [...tickets.values()].filter((t) => t.owner === dev.id)
    .sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));
  return ok({
    tickets: mine.map((t) => ({ id: t.id, title: t.title, status: t.status, priority: t.priority, createdAt: t.createdAt, commentCount: t.comments.length })),
  });
}

function ticketOne(req, params) {
  const { dev, error } = signedDevice(req);
  if (error) return error;
  seedTicketsOnce(dev.id);
  const t = tickets.get(params.ticketId);
  if (!t || t.owner !== dev.id) return fail(404, 'ticket not found');
  return ok({ ticket: ticketView(t) });
}

function ticketCreate(req, body) {
  const doc = parseJsonObject(body);
  if (!doc) return fail(400, 'invalid json');
  const { dev, error } = signedDevice(req, doc.deviceId);
  if (error) return error;
  if (!nonEmptyText(doc.title) || !nonEmptyText(doc.description)) return fail(400, 'title and description are required');
  seedTicketsOnce(dev.id);
  const t = addTicket(dev.id, { title: doc.title, description: doc.description, status: 'OPEN', priority: 'NORMAL', createdAt: new Date().toISOString() });
  return ok({ ok: true, ticket: ticketView(t) });
}

// -------------------------------------------------------------- client routes

function bearerSession(req) {
  const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  return m && sessions.has(m[1]) ? { token: m[1], ...sessions.get(m[1]) } : null;
}

function clientLogin(body) {
  const doc = parseJsonObject(body);
  if (!doc || typeof doc.email !== 'string' || typeof doc.password !== 'string') {
    return { status: 400, json: { error: 'email and password are required' } };
  }
  const email = doc.email.trim().toLowerCase();
  const account = managerAccounts.get(email);
  if (!account || account.password !== doc.password) return { status: 401, json: { error: 'invalid_credentials' } };
  if (account.mfa) return { status: 401, json: { error: 'mfa_required' } };
  const token = `mgr-${crypto.randomBytes(24).toString('hex')}`;
  sessions.set(token, { email });
  return ok({ token, user: { id: account.id, email, name: account.name, role: 'ORG_MANAGER' }, organization });
}

function clientRoute(name, req, body) {
  if (name === 'client-login') return clientLogin(body);
  const session = bearerSession(req);
  // No error text: the page reads a bare 401 as an expired session.
  if (!session) return { status: 401, json: { ok: false } };
  switch (name) {
    case 'client-logout':
      sessions.delete(session.token);
      return ok({ ok: true });
    case 'client-nis2-compliance': return ok(fixtures.clientOverview(measures));
    case 'client-nis2-measures': return ok(measures);
    case 'client-nis2-measures-write': {
      const doc = parseJsonObject(body);
      if (!doc || typeof doc.measureNumber !== 'number' || typeof doc.notes !== 'string') {
        return { status: 400, json: { error: 'measureNumber (a number) and notes (a text) are required' } };
      }
      const m = measures.find((x) => x.measureNumber === doc.measureNumber);
      if (!m) return { status: 404, json: { error: 'measure not found' } };
      m.notes = doc.notes;
      return ok({ ok: true, measure: m });
    }
    case 'client-incidents': return ok(fixtures.clientIncidents);
    case 'client-risks': return ok(fixtures.clientRisks);
    case 'client-nis2-policy-uploads': return ok(fixtures.clientPolicyUploads);
    case 'client-suppliers': return ok(fixtures.clientSuppliers);
    case 'client-training': return ok(fixtures.clientTraining);
    default: return { status: 404, json: { error: 'not found' } };
  }
}

// ------------------------------------------------------------ control routes

function recordView(r) {
  const headerMap = {};
  for (let i = 0; i + 1 < r.headers.length; i += 2) headerMap[r.headers[i].toLowerCase()] = r.headers[i + 1];
  return { ...r, headerMap, text: Buffer.from(r.body, 'base64').toString('utf8') };
}

function controlBody(body, q) {
  if (body.length) {
    const doc = parseJsonObject(body);
    if (!doc) throw new Error('control body must be a JSON object');
    return doc;
  }
  return Object.fromEntries(q.entries());
}

// A reply whose body never ends: the fixed pattern, chunked, until the client
// goes away. With a rate, a twentieth of it every 50 ms; else as fast as the
// client reads.
function endless(res, status, rate) {
  res.writeHead(status, { 'Content-Type': 'application/octet-stream' });
  if (rate > 0) {
    const piece = Buffer.alloc(Math.max(1, Math.floor(rate / 20)), 'orvexia-');
    const timer = setInterval(() => { if (!res.destroyed) res.write(piece); }, 50);
    res.on('close', () => clearInterval(timer));
    return;
  }
  const chunk = Buffer.alloc(64 * 1024, 'orvexia-');
  const pump = () => {
    while (!res.destroyed && res.write(chunk));
  };
  res.on('drain', pump);
  pump();
}

function control(req, res, body, record, url) {
  const q = url.searchParams;
  const parts = url.pathname.split('/').filter(Boolean).map((p) => decodeURIComponent(p));
  const what = parts[1];
  switch (what) {
    case 'status': // /__test/status/<code>?body=<text>
      return reply(res, Number(parts[2]), q.get('body') ?? '', q.has('location') ? { Location: q.get('location') } : {});
    case 'redirect': { // /__test/redirect/<hops left>[?final=<status>]
      const left = Number(parts[2]);
      if (left <= 0) return reply(res, Number(q.get('final') ?? 200), 'redirects done');
      return reply(res, Number(q.get('code') ?? 302), '', { Location: `/__test/redirect/${left - 1}${url.search}` });
    }
    case 'redirect-to': // /__test/redirect-to?url=<absolute URL>&code=<3xx>
      return reply(res, Number(q.get('code') ?? 302), '', { Location: q.get('url') });
    case 'delay': // /__test/delay/<ms>: headers only after the delay
      return setTimeout(() => reply(res, 200, 'late'), Number(parts[2]));
    case 'drop': // accept, read the request, close without an answer
      return req.socket.destroy();
    case 'reset': { // a TCP reset (on the raw socket under TLS)
      const raw = req.socket._parent ?? req.socket;
      return raw.resetAndDestroy ? raw.resetAndDestroy() : raw.destroy();
    }
    case 'truncate': // /__test/truncate[?status=<code>]: 100 bytes promised, 10 sent, then the end
      res.writeHead(Number(q.get('status') ?? 200), { 'Content-Length': 100 });
      res.write('0123456789');
      return setTimeout(() => req.socket.destroy(), 50);
    case 'stall-body': // headers at once, the body only after <ms>
      res.writeHead(200, { 'Content-Length': 4 });
      res.flushHeaders();
      return setTimeout(() => res.end('done'), Number(parts[2]));
    case 'fail-first': { // /__test/fail-first/<k>/<id>: drop the first k requests of <id>
      const key = parts[3] ?? '';
      const n = failCounters.get(key) ?? 0;
      failCounters.set(key, n + 1);
      if (n < Number(parts[2])) return req.socket.destroy();
      return reply(res, 200, `ok after ${n}`);
    }
    case 'bytes': // /__test/bytes/<hex>: the body as these exact bytes
      return reply(res, 200, Buffer.from(parts[2] ?? '', 'hex'), { 'Content-Type': 'text/plain' });
    case 'large': // /__test/large/<n>: n bytes of a fixed pattern
      return reply(res, 200, Buffer.alloc(Number(parts[2]), 'orvexia-'));
    case 'endless': // /__test/endless[?status=<code>&rate=<bytes per second>]
      return endless(res, Number(q.get('status') ?? 200), Number(q.get('rate') ?? 0));
    case 'gzip-bomb': { // /__test/gzip-bomb/<n>: a small gzip body that inflates to n bytes
      const bytes = gzipBomb(Number(parts[2]));
      res.writeHead(200, { 'Content-Length': bytes.length, 'Content-Encoding': 'gzip' });
      return res.end(bytes);
    }
    case 'echo':
      return json(res, 200, record);
    case 'shutdown':
      reply(res, 200, 'bye');
      return setTimeout(() => process.exit(0), 10);

    case 'knobs': { // /__test/knobs[/<route>]
      const route = parts[2];
      if (route === undefined) {
        if (req.method === 'GET') return json(res, 200, { knobs: Object.fromEntries(knobs) });
        if (req.method === 'DELETE') {
          knobs.clear();
          return json(res, 200, { knobs: {} });
        }
        return json(res, 405, { error: 'GET or DELETE' });
      }
      if (!ROUTES.includes(route)) return json(res, 404, { error: `no route ${route}`, routes: ROUTES });
      if (req.method === 'GET') return json(res, 200, { route, knob: knobs.get(route) ?? null });
      if (req.method === 'DELETE') {
        knobs.delete(route);
        return json(res, 200, { route, knob: null });
      }
      if (req.method !== 'POST' && req.method !== 'PUT') return json(res, 405, { error: 'GET, POST or DELETE' });
      let knob;
      try {
        knob = parseKnob(controlBody(body, q));
      } catch (e) {
        return json(res, 400, { error: e.message });
      }
      knobs.set(route, knob);
      return json(res, 200, { route, knob });
    }
    case 'requests': { // /__test/requests?path=&prefix=&route=&method=&since=&all=1
      const since = Number(q.get('since') ?? 0);
      const out = records.filter((r) =>
        r.seq > since &&
        (q.has('path') ? r.path === q.get('path') : true) &&
        (q.has('prefix') ? r.path.startsWith(q.get('prefix')) : true) &&
        (q.has('route') ? r.route === q.get('route') : true) &&
        (q.has('method') ? r.method === q.get('method').toUpperCase() : true) &&
        (q.has('all') || q.has('path') || q.has('prefix') || !r.path.startsWith('/__test/')));
      return json(res, 200, out.map(recordView));
    }
    case 'devices': { // /__test/devices[/<id>/(revoke|restore)]
      if (parts.length === 2) {
        for (const id of Object.keys(fileDevices())) deviceRecord(id);
        return json(res, 200, [...devices.values()].map(({ secret, lastPosture, ...d }) => d));
      }
      if (req.method !== 'POST') return json(res, 405, { error: 'POST' });
      const dev = deviceRecord(parts[2]);
      if (!dev) return json(res, 404, { error: 'device not found' });
      if (parts[3] === 'revoke') {
        const status = Number(q.get('status') ?? 404);
        if (status !== 400 && status !== 404) return json(res, 400, { error: 'status must be 400 or 404' });
        dev.state = 'revoked';
        dev.revokeStatus = status;
      } else if (parts[3] === 'restore') {
        dev.state = 'active';
      } else {
        return json(res, 404, { error: 'revoke or restore' });
      }
      const { secret, lastPosture, ...view } = dev;
      return json(res, 200, view);
    }
    case 'agent-state': { // what sync and statistics report for every device
      if (req.method === 'POST' || req.method === 'PUT') {
        let doc;
        try {
          doc = controlBody(body, q);
        } catch (e) {
          return json(res, 400, { error: e.message });
        }
        for (const [k, v] of Object.entries(doc)) {
          if (!(k in agentState) && k !== 'releaseVersion') return json(res, 400, { error: `unknown field ${k}` });
          if (k === 'releaseVersion') releaseVersion = String(v);
          else if (k === 'wazuh') agentState.wazuh = v === true || v === 'true' || v === '1';
          else agentState[k] = v;
        }
      }
      return json(res, 200, { ...agentState, releaseVersion });
    }
    case 'enrollment-codes': {
      if (req.method === 'POST') return json(res, 200, issueCode());
      return json(res, 200, [...codes.values()]);
    }
    case 'sessions': { // /__test/sessions[/expire]
      if (parts[2] === 'expire' && req.method === 'POST') sessions.clear();
      return json(res, 200, { sessions: sessions.size });
    }
    case 'tickets': { // /__test/tickets[/<id>/comments]
      if (parts.length === 2) return json(res, 200, [...tickets.values()]);
      const t = tickets.get(parts[2]);
      if (!t) return json(res, 404, { error: 'ticket not found' });
      if (parts[3] !== 'comments' || req.method !== 'POST') return json(res, 200, t);
      let doc;
      try {
        doc = controlBody(body, q);
      } catch (e) {
        return json(res, 400, { error: e.message });
      }
      if (!nonEmptyText(doc.message)) return json(res, 400, { error: 'message required' });
      const fromAdmin = doc.fromAdmin === undefined ? true : doc.fromAdmin === true || doc.fromAdmin === 'true';
      return json(res, 200, addComment(t, { fromAdmin, message: doc.message }));
    }
    default:
      return reply(res, 404, 'no such test endpoint');
  }
}

// ------------------------------------------------------------------- dispatch

async function handle(server, req, res, body, record, route) {
  const url = new URL(req.url, `https://${req.headers.host ?? '127.0.0.1'}`);
  if (url.pathname.startsWith('/__test/')) return control(req, res, body, record, url);

  if (route) {
    const cors = route.routeOfPath === 'app-release' ? corsHeaders(req) : {};
    if (route.name === 'bad-path') return json(res, 400, { error: 'bad path encoding' });
    if (route.name === 'wrong-method') {
      return reply(res, 405, JSON.stringify({ error: 'method not allowed' }),
        { 'Content-Type': 'application/json', Allow: route.methods.join(', '), ...cors });
    }
    if (route.name === 'app-release' && req.method === 'OPTIONS') {
      return reply(res, 204, '', Object.keys(cors).length
        ? { ...cors, 'Access-Control-Allow-Methods': 'GET, OPTIONS', 'Access-Control-Allow-Headers': 'Accept, Content-Type', 'Access-Control-Max-Age': '600' }
        : {});
    }
    if (route.name.startsWith('client-') && Object.keys(req.headers).some((h) => h.startsWith('x-orvexia-'))) {
      return json(res, 400, { error: 'device headers on a manager path' });
    }

    const knob = takeKnob(route.name);
    if (knob?.delay) await new Promise((r) => setTimeout(r, knob.delay));
    if (knob?.drop) return req.socket.destroy();
    if (replaces(knob)) return send(res, knobReply(knob), cors);

    let result;
    if (route.name.startsWith('client-')) {
      result = clientRoute(route.name, req, body);
    } else if (isSignedRoute(route.name) && record.signature !== 'valid') {
      result = { status: 401, json: { error: `signature ${record.signature}` } };
    } else {
      result = agentRoute(route, server, req, body, url.searchParams, knob);
    }
    if (knob?.status !== undefined && is2xx(result.status)) result = { ...result, status: knob.status };
    return send(res, result, cors);
  }

  if (url.pathname.startsWith('/client/')) {
    const auth = req.headers.authorization ?? '';
    if (!auth.startsWith('Bearer ')) return json(res, 401, { error: 'bearer token required' });
    if (Object.keys(req.headers).some((h) => h.startsWith('x-orvexia-'))) {
      return json(res, 400, { error: 'device headers on a manager path' });
    }
    return json(res, 200, { ok: true, path: url.pathname });
  }

  return reply(res, 404, 'not found');
}

function agentRoute(route, server, req, body, query, knob) {
  const { name, params } = route;
  switch (name) {
    case 'enroll': return enroll(req, body, knob);
    case 'sync': return sync(req, body);
    case 'unregister': return unregister(req, body);
    case 'device': return deviceCheck(req, params, server);
    case 'wazuh-agent-config': return wazuhAgentConfig(req, body, knob);
    case 'app-release': return appRelease(req, knob);
    case 'tickets': return ticketList(req, query);
    case 'ticket': return ticketOne(req, params);
    case 'ticket-create': return ticketCreate(req, body);
    case 'agent-other': return ok({ ok: true, path: new URL(req.url, 'https://x').pathname });
    default:
      if (DEVICE_READS.has(name)) return deviceRead(name, req, params, query, knob);
      return fail(404, 'not found');
  }
}

let nextSeq = 1;
function listener(server) {
  return (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const rawPath = req.url.split('?')[0];
      const route = resolveRoute(req.method, rawPath);
      const signed = route !== null && rawPath.startsWith('/api/agent/') &&
        isSignedRoute(route.routeOfPath ?? route.name);
      const record = {
        seq: nextSeq++,
        time: Date.now(),
        server,
        method: req.method,
        target: req.url,
        path: rawPath,
        route: route ? route.name : null,
        headers: req.rawHeaders,
        body: body.toString('base64'),
        tls: req.socket.getProtocol ? req.socket.getProtocol() : null,
        // Whether the TLS handshake resumed an earlier session (abbreviated).
        tlsResumed: req.socket.isSessionReused ? req.socket.isSessionReused() : null,
        signature: signed ? verifySignature(req, body) : 'not-checked',
      };
      records.push(record);
      fs.appendFileSync(requestLog, JSON.stringify(record) + '\n');
      handle(server, req, res, body, record, route).catch((e) => {
        if (!res.headersSent) reply(res, 500, String(e));
      });
    });
  };
}

// ------------------------------------------------------------------- servers

const servers = {};
function listen(name, make, port = 0) {
  return new Promise((resolve) => {
    const s = make(listener(name));
    s.keepAliveTimeout = 5000;
    s.listen(port, '127.0.0.1', () => {
      servers[name] = s.address().port;
      resolve();
    });
  });
}

const tlsOptions = (leafName) => ({ ...leaves[leafName], minVersion: 'TLSv1.2', noDelay: true });
await listen('good', (l) => https.createServer(tlsOptions('good'), l), goodPort);
await listen('origin2', (l) => https.createServer(tlsOptions('good'), l));
await listen('otherkey', (l) => https.createServer(tlsOptions('otherkey'), l));
await listen('wronghost', (l) => https.createServer(tlsOptions('wronghost'), l));
await listen('expired', (l) => https.createServer(tlsOptions('expired'), l));
await listen('http', (l) => http.createServer({ noDelay: true }, l));

const firstCode = issueCode();
const info = {
  pid: process.pid,
  ports: servers,
  ca: path.join(certDir, 'ca.pem'),
  pins: { good: spkiPin(leaves.good.cert), otherkey: spkiPin(leaves.otherkey.cert) },
  requests: requestLog,
  origins: [...allowedOrigins],
  enrollmentCode: firstCode.code,
};
const portsFile = path.join(dir, 'ports.json');
fs.writeFileSync(`${portsFile}.tmp`, JSON.stringify(info, null, 2));
fs.renameSync(`${portsFile}.tmp`, portsFile);
process.stdout.write(`[test-portal] enrol URL https://127.0.0.1:${servers.good}/api/agent/enroll ` +
  `(CA ${info.ca}); page origins ${[...allowedOrigins].join(', ')}\n`);

// A bounded life, whatever happens to whoever started us.
setTimeout(() => process.exit(0), lifetimeMs);
process.on('SIGTERM', () => process.exit(0));
process.on('SIGINT', () => process.exit(0));
