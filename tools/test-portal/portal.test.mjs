// The test portal against its own promises: the stateful flows the page's
// tests build on, the knobs, the signature and bearer checks and CORS.
// Run: node --test tools/test-portal/portal.test.mjs

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import zlib from 'node:zlib';
import os from 'node:os';
import path from 'node:path';
import tls from 'node:tls';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'portal.mjs');
const HARNESS_ORIGIN = 'http://127.0.0.1:5173';

async function startPortal(extraArgs = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvexia-portal-test-'));
  const child = spawn(process.execPath, [script, '--dir', dir, '--lifetime', '120', ...extraArgs], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const portsFile = path.join(dir, 'ports.json');
  // Its certificates come first; under heavy load that alone takes over 20 s.
  const giveUp = Date.now() + 90_000;
  while (!fs.existsSync(portsFile)) {
    if (child.exitCode !== null || Date.now() > giveUp) throw new Error(`portal did not start: ${output}`);
    await new Promise((r) => setTimeout(r, 20));
  }
  const info = JSON.parse(fs.readFileSync(portsFile, 'utf8'));
  const ca = fs.readFileSync(info.ca);
  return {
    dir,
    info,
    output: () => output,
    stop() {
      child.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    },
    request(method, target, { body, headers = {}, server = 'good', agent = false } = {}) {
      const data = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
      return new Promise((resolve, reject) => {
        const req = https.request({
          host: '127.0.0.1', port: info.ports[server], method, path: target, ca, agent,
          headers: { ...(data !== undefined ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } : {}), ...headers },
        }, (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('end', () => {
            const raw = Buffer.concat(chunks);
            const text = raw.toString('utf8');
            let json;
            try {
              json = JSON.parse(text);
            } catch { /* not JSON */ }
            resolve({ status: res.statusCode, headers: res.headers, raw, text, json });
          });
        });
        req.on('error', reject);
        if (data !== undefined) req.write(data);
        req.end();
      });
    },
  };
}

// The agent's v1 request signature, written from its definition.
function signedHeaders(device, method, target, body = '', timestamp = Math.floor(Date.now() / 1000)) {
  const rawPath = target.split('?')[0];
  const digest = crypto.createHash('sha256').update(body).digest('hex');
  const signature = crypto.createHmac('sha256', Buffer.from(device.secret, 'base64'))
    .update(`${timestamp}\n${method}\n${rawPath}\n${digest}`).digest('base64');
  return {
    'X-Orvexia-Device-ID': device.id,
    'X-Orvexia-Timestamp': String(timestamp),
    'X-Orvexia-Signature': signature,
    'X-Orvexia-Signature-Version': 'v1',
  };
}

let portal;
before(async () => {
  portal = await startPortal(['--origin', HARNESS_ORIGIN, '--origin', 'orvexia://localhost']);
});
after(() => portal?.stop());

const control = (method, target, body) => portal.request(method, `/__test/${target}`, { body });
const setKnob = async (route, knob) => {
  const r = await control('POST', `knobs/${route}`, knob);
  assert.equal(r.status, 200, r.text);
};
const clearKnobs = () => control('DELETE', 'knobs');

async function enrol(extra = {}) {
  const code = (await control('POST', 'enrollment-codes')).json.code;
  const r = await portal.request('POST', '/api/agent/enroll', {
    body: { enrollment_token: code, hostname: 'desk-01', display_name: 'Front desk', ...extra },
  });
  assert.equal(r.status, 200, r.text);
  return { id: r.json.token, secret: r.json.agentSecret, reply: r.json, code };
}

function signed(device, method, target, body) {
  const text = body === undefined ? '' : JSON.stringify(body);
  return portal.request(method, target, {
    body: body === undefined ? undefined : text,
    headers: signedHeaders(device, method, target, text),
  });
}
const enc = encodeURIComponent;

describe('device lifecycle', () => {
  it('enrols with an issued code, syncs, and is gone after unregistering', async () => {
    const device = await enrol();
    assert.equal(device.reply.deviceId, device.id);
    assert.ok(Buffer.from(device.secret, 'base64').length >= 16);
    assert.deepEqual(device.reply.wazuhManager, { host: '127.0.0.1', port: 1514 });
    const codes = (await control('GET', 'enrollment-codes')).json;
    assert.equal(codes.find((c) => c.code === device.code).usedBy, device.id);

    const synced = await signed(device, 'POST', '/api/agent/sync', { deviceId: device.id, localIp: '10.1.2.3', posture: { hostname: 'desk-01' } });
    assert.equal(synced.status, 200, synced.text);
    assert.equal(synced.json.ok, true);
    assert.equal(synced.json.wazuh.status, 'active');
    assert.equal(synced.json.wazuh.ip, '10.1.2.3');
    assert.equal(typeof synced.json.deviceStatus, 'string');

    const check = await signed(device, 'GET', `/api/agent/device/${enc(device.id)}`);
    assert.equal(check.status, 200);
    const stats = await signed(device, 'GET', `/api/agent/${enc(device.id)}/stats`);
    assert.deepEqual(stats.json.device, { id: device.id, hostname: 'desk-01', displayName: 'Front desk' });

    const gone = await signed(device, 'POST', '/api/agent/unregister', { device_id: device.id });
    assert.equal(gone.status, 200);
    for (const [method, target, body] of [
      ['POST', '/api/agent/sync', { deviceId: device.id }],
      ['GET', `/api/agent/device/${enc(device.id)}`],
      ['GET', `/api/agent/${enc(device.id)}/summary`],
      ['POST', '/api/agent/unregister', { device_id: device.id }],
    ]) {
      assert.equal((await signed(device, method, target, body)).status, 404, target);
    }
  });

  it('answers the registration check of a revoked device with the chosen status', async () => {
    for (const status of [400, 404]) {
      const device = await enrol();
      const revoked = await control('POST', `devices/${enc(device.id)}/revoke?status=${status}`);
      assert.equal(revoked.json.state, 'revoked');
      assert.equal((await signed(device, 'GET', `/api/agent/device/${enc(device.id)}`)).status, status);
      assert.equal((await signed(device, 'POST', '/api/agent/sync', { deviceId: device.id })).status, 404);
      await control('POST', `devices/${enc(device.id)}/restore`);
      assert.equal((await signed(device, 'GET', `/api/agent/device/${enc(device.id)}`)).status, 200);
    }
    assert.equal((await control('POST', 'devices/nobody/revoke')).status, 404);
  });

  it('keeps "invalid" refused and checks the enrolment body', async () => {
    const refused = await portal.request('POST', '/api/agent/enroll', { body: { enrollment_token: 'invalid', hostname: 'h' } });
    assert.equal(refused.status, 401);
    assert.equal(refused.text, '{"error":"invalid token"}');
    assert.equal((await portal.request('POST', '/api/agent/enroll', { body: 'not json' })).status, 400);
    assert.equal((await portal.request('POST', '/api/agent/enroll', { body: { hostname: 'h' } })).status, 400);
    assert.equal((await portal.request('GET', '/api/agent/enroll')).status, 405);
  });

  it('issues pairing codes the activation screen accepts and prints them', async () => {
    const { code } = (await control('POST', 'enrollment-codes')).json;
    assert.match(code, /^[23456789ABCDEFGHJKLMNPQRSTUVWXYZ]{7}$/);
    assert.match(portal.info.enrollmentCode, /^[23456789ABCDEFGHJKLMNPQRSTUVWXYZ]{7}$/);
    // The line reaches our pipe on its own schedule.
    for (let i = 0; i < 100 && !portal.output().includes(`pairing code: ${code}`); i++) await new Promise((r) => setTimeout(r, 20));
    assert.ok(portal.output().includes(`pairing code: ${code}`));
    assert.ok(fs.readFileSync(path.join(portal.dir, 'enrollment-codes.txt'), 'utf8').split('\n').includes(code));
  });

  it('serves the Wazuh agent configuration to the enrolled device only', async () => {
    const device = await enrol();
    const config = await signed(device, 'POST', '/api/agent/wazuh-agent-config', { deviceId: device.id });
    assert.equal(config.json.ok, true);
    assert.equal(config.json.wazuhAuthdPort, 1515);
    assert.equal((await signed(device, 'POST', '/api/agent/wazuh-agent-config', { deviceId: 'someone-else' })).status, 403);
  });
});

describe('strict pairing codes', () => {
  let strict;
  before(async () => {
    strict = await startPortal(['--strict-codes']);
  });
  after(() => strict?.stop());

  it('enrols an issued code once and refuses every other code', async () => {
    const enrolWith = (code) => strict.request('POST', '/api/agent/enroll', { body: { enrollment_token: code, hostname: 'h' } });
    const { code } = (await strict.request('POST', '/__test/enrollment-codes')).json;
    assert.equal((await enrolWith(code)).status, 200);
    assert.equal((await enrolWith(code)).status, 401, 'a used code');
    assert.equal((await enrolWith('ABCDEFG')).status, 401, 'a code never issued');
    assert.equal((await enrolWith(strict.info.enrollmentCode)).status, 200, 'the code printed at start');
  });
});

describe('extra host names', () => {
  let named;
  before(async () => {
    named = await startPortal(['--host', 'www.portal.example', '--host', 'portal.example']);
  });
  after(() => named?.stop());

  // The host name as a client resolving it to the loopback checks it.
  const handshake = (portal, servername) =>
    new Promise((resolve) => {
      const req = https.request({
        host: '127.0.0.1', port: portal.info.ports.good, path: '/api/agent/app-release', servername, agent: false,
        ca: fs.readFileSync(portal.info.ca), checkServerIdentity: (_h, cert) => tls.checkServerIdentity(servername, cert),
      }, (res) => {
        res.resume();
        resolve('ok');
      });
      req.on('error', (e) => resolve(e.code ?? e.message));
      req.end();
    });

  it('serves the good leaf under each --host name too, and under no other name', async () => {
    assert.equal(await handshake(named, 'www.portal.example'), 'ok');
    assert.equal(await handshake(named, 'portal.example'), 'ok');
    assert.equal(await handshake(named, 'localhost'), 'ok');
    assert.equal(await handshake(named, 'other.example'), 'ERR_TLS_CERT_ALTNAME_INVALID');
  });
});

describe('signature checks', () => {
  let device;
  before(async () => {
    device = await enrol();
  });

  it('refuses agent requests that are unsigned, altered, stale or from an unknown device', async () => {
    const target = `/api/agent/${enc(device.id)}/stats`;
    const cases = [
      ['missing', {}],
      ['invalid', signedHeaders(device, 'GET', `/api/agent/${enc(device.id)}/summary`)],
      ['invalid', signedHeaders(device, 'POST', target)],
      ['stale', signedHeaders(device, 'GET', target, '', Math.floor(Date.now() / 1000) - 301)],
      ['unknown-device', signedHeaders({ id: 'dev-unknown', secret: device.secret }, 'GET', target)],
      ['bad-version', { ...signedHeaders(device, 'GET', target), 'X-Orvexia-Signature-Version': 'v2' }],
    ];
    for (const [verdict, headers] of cases) {
      const r = await portal.request('GET', target, { headers: Object.fromEntries(Object.entries(headers).filter(([, v]) => v !== undefined)) });
      assert.equal(r.status, 401, verdict);
      assert.equal(r.json.error, `signature ${verdict}`);
    }
    const body = JSON.stringify({ deviceId: device.id });
    const tampered = await portal.request('POST', '/api/agent/sync', {
      body: JSON.stringify({ deviceId: device.id, extra: 1 }), headers: signedHeaders(device, 'POST', '/api/agent/sync', body),
    });
    assert.equal(tampered.json.error, 'signature invalid');
  });

  it('refuses a signed request that names another device', async () => {
    const other = await enrol();
    assert.equal((await signed(device, 'GET', `/api/agent/${enc(other.id)}/stats`)).status, 403);
    assert.equal((await signed(device, 'POST', '/api/agent/sync', { deviceId: other.id })).status, 403);
    assert.equal((await signed(device, 'GET', `/api/agent/tickets?deviceId=${enc(other.id)}`)).status, 403);
  });

  it('matches path segments raw, so an encoded id stays one segment', async () => {
    fs.writeFileSync(path.join(portal.dir, 'devices.json'), JSON.stringify({ 'a/b': device.secret, '?x': device.secret }));
    for (const id of ['a/b', '?x']) {
      const r = await signed({ id, secret: device.secret }, 'GET', `/api/agent/${enc(id)}/stats`);
      assert.equal(r.status, 200, id);
      assert.equal(r.json.device.id, id);
    }
  });
});

describe('enrolment reply spellings', () => {
  after(clearKnobs);

  it('serves each token alias, the text forms and snake_case on request', async () => {
    const aliases = ['access_token', 'accessToken', 'jwt', 'activation_token', 'activationToken', 'enrollment_token', 'enrollmentToken'];
    for (const alias of aliases) {
      await setKnob('enroll', { spelling: alias });
      const r = await portal.request('POST', '/api/agent/enroll', { body: { enrollment_token: 'X', hostname: 'h' } });
      assert.equal(r.json[alias], r.json.deviceId, alias);
      assert.equal(r.json.token, undefined, alias);
    }

    await setKnob('enroll', { spelling: 'snake,text-ports,agent-key' });
    const snake = (await portal.request('POST', '/api/agent/enroll', { body: { enrollment_token: 'X', hostname: 'h' } })).json;
    for (const k of ['agent_secret', 'wazuh_agent_name', 'wazuh_enrollment_password', 'wazuh_authd_port', 'wazuh_agent_key']) assert.ok(k in snake, k);
    assert.equal(snake.agentSecret, undefined);
    assert.equal(snake.wazuhManager.port, '1514');
    assert.equal(snake.wazuh_authd_port, '1515');

    await setKnob('enroll', { spelling: 'json-text' });
    const text = await portal.request('POST', '/api/agent/enroll', { body: { enrollment_token: 'X', hostname: 'h' } });
    assert.match(text.json, /^ {2}dev-\d+-\d+ {2}$/);
    await setKnob('enroll', { spelling: 'plain-text' });
    const plain = await portal.request('POST', '/api/agent/enroll', { body: { enrollment_token: 'X', hostname: 'h' } });
    assert.match(plain.headers['content-type'], /^text\/plain/);
    assert.equal(plain.json, undefined);
  });

  it('knows a device enrolled without a token field by its pairing code', async () => {
    await setKnob('enroll', { spelling: 'no-token' });
    const r = await portal.request('POST', '/api/agent/enroll', { body: { enrollment_token: 'K7M2PQR', hostname: 'h' } });
    assert.equal(r.json.token, undefined);
    const device = { id: 'K7M2PQR', secret: r.json.agentSecret };
    assert.equal((await signed(device, 'GET', '/api/agent/device/K7M2PQR')).status, 200);
  });
});

describe('knobs', () => {
  let device;
  before(async () => {
    device = await enrol();
  });
  after(clearKnobs);
  const sync = () => signed(device, 'POST', '/api/agent/sync', { deviceId: device.id });

  it('answers in place of the route: status, empty body, custom body', async () => {
    const cases = [
      [{ status: 503 }, 503, '{"ok":false}', /json/],
      [{ status: 503, empty: true }, 503, '', undefined],
      [{ status: 502, body: '<html>Bad gateway</html>' }, 502, '<html>Bad gateway</html>', /^text\/plain/],
      [{ body: { ok: 'true' } }, 200, '{"ok":"true"}', /json/],
      [{ status: 500, body: 'x', contentType: 'text/html' }, 500, 'x', /^text\/html$/],
    ];
    for (const [knob, status, text, contentType] of cases) {
      await setKnob('sync', knob);
      const r = await sync();
      assert.equal(r.status, status, JSON.stringify(knob));
      assert.equal(r.text, text, JSON.stringify(knob));
      if (contentType) assert.match(r.headers['content-type'], contentType);
    }
    const before = (await control('GET', 'devices')).json.find((d) => d.id === device.id).syncCount;
    await sync();
    assert.equal((await control('GET', 'devices')).json.find((d) => d.id === device.id).syncCount, before, 'a replaced reply changes no state');
  });

  it('keeps the route reply under a 2xx status, and the checks before it', async () => {
    await setKnob('ticket-create', { status: 201 });
    const created = await signed(device, 'POST', '/api/agent/tickets', { deviceId: device.id, title: 't', description: 'd' });
    assert.equal(created.status, 201);
    assert.equal(created.json.ok, true);
    const unsigned = await portal.request('POST', '/api/agent/tickets', { body: { deviceId: device.id, title: 't', description: 'd' } });
    assert.equal(unsigned.status, 401);
  });

  it('delays, drops the connection, and runs out after its count', async () => {
    await setKnob('stats', { delay: 300 });
    const t0 = Date.now();
    assert.equal((await signed(device, 'GET', `/api/agent/${enc(device.id)}/stats`)).status, 200);
    assert.ok(Date.now() - t0 >= 290);

    await setKnob('sync', { drop: true });
    await assert.rejects(sync(), /socket hang up|ECONNRESET/);

    await setKnob('sync', { status: 503, empty: true, times: 2 });
    assert.deepEqual([(await sync()).status, (await sync()).status, (await sync()).status], [503, 503, 200]);
    assert.equal((await control('GET', 'knobs/sync')).json.knob, null);
  });

  it('takes knobs from the query too, and refuses unknown routes and fields', async () => {
    assert.equal((await control('POST', 'knobs/logs?status=500&times=1')).json.knob.status, 500);
    assert.equal((await control('POST', 'knobs/no-such-route', { status: 500 })).status, 404);
    assert.equal((await control('POST', 'knobs/sync', { stauts: 500 })).status, 400);
    assert.equal((await control('POST', 'knobs/sync', { status: 999 })).status, 400);
    await control('DELETE', 'knobs/logs');
    assert.deepEqual((await control('GET', 'knobs/logs')).json.knob, null);
  });
});

describe('request records', () => {
  it('lists requests with their headers, filtered by path, route and sequence', async () => {
    const device = await enrol();
    const first = await control('GET', 'requests');
    const since = first.json.at(-1).seq;
    await signed(device, 'POST', '/api/agent/sync', { deviceId: device.id });
    await signed(device, 'GET', `/api/agent/${enc(device.id)}/logs?limit=5`);
    const syncs = (await control('GET', `requests?path=/api/agent/sync&since=${since}`)).json;
    assert.equal(syncs.length, 1);
    assert.equal(syncs[0].signature, 'valid');
    assert.equal(syncs[0].route, 'sync');
    assert.equal(syncs[0].headerMap['x-orvexia-device-id'], device.id);
    assert.deepEqual(JSON.parse(syncs[0].text), { deviceId: device.id });
    const logs = (await control('GET', `requests?route=logs&since=${since}`)).json;
    assert.equal(logs[0].target, `/api/agent/${enc(device.id)}/logs?limit=5`);
    const all = (await control('GET', `requests?since=${since}`)).json;
    assert.ok(all.every((r) => !r.path.startsWith('/__test/')), 'control requests only on asking');
    assert.ok((await control('GET', `requests?since=${since}&all=1`)).json.some((r) => r.path.startsWith('/__test/')));
  });
});

describe('device reads', () => {
  let device;
  before(async () => {
    device = await enrol();
  });
  after(clearKnobs);
  const read = (what, query = '') => signed(device, 'GET', `/api/agent/${enc(device.id)}/${what}${query}`);

  it('summarises vulnerabilities of every severity and SCA results', async () => {
    const s = (await read('summary')).json;
    assert.equal(s.ok, true);
    assert.ok(s.agent.id);
    assert.deepEqual(Object.keys(s.vulnerabilities.bySeverity), ['critical', 'high', 'medium', 'low']);
    const severities = new Set(s.vulnerabilities.items.map((v) => v.severity.toLowerCase()));
    assert.deepEqual([...severities].sort(), ['critical', 'high', 'low', 'medium']);
    for (const [sev, n] of Object.entries(s.vulnerabilities.bySeverity)) {
      assert.equal(s.vulnerabilities.items.filter((v) => v.severity.toLowerCase() === sev).length, n);
    }
    const { pass, fail, invalid, total } = s.compliance.totals;
    assert.equal(pass + fail + invalid, total);
    assert.ok(s.compliance.scaPolicies.length >= 2);
    assert.ok(s.compliance.scaPolicies.some((p) => p.score === undefined), 'a policy without a score');
  });

  it('moves the summary lists to each place the page reads them from', async () => {
    const cases = [
      ['vuln-list', (s) => s.vulnerabilities.list.length > 0 && !s.vulnerabilities.items],
      ['vuln-top', (s) => s.vulnerabilityItems.length > 0 && s.vulnerabilities.bySeverity],
      ['vuln-bare', (s) => Array.isArray(s.vulnerabilities)],
      ['no-sca,compliance-checks', (s) => !s.compliance.scaPolicies && s.compliance.checks.length > 0],
      ['no-sca,compliance-list', (s) => s.compliance.list.length > 0],
      ['no-sca,compliance-top', (s) => s.complianceFindings.length > 0],
      ['compliance-bare', (s) => Array.isArray(s.compliance)],
      ['alt-fields', (s) => s.vulnerabilities.items.every((v) => v.findingId && v.cveId && v.summary && v.level && !v.id) &&
        s.compliance.items.every((c) => c.checkId && c.check && c.result)],
    ];
    for (const [spelling, holds] of cases) {
      await setKnob('summary', { spelling });
      assert.ok(holds((await read('summary')).json), spelling);
    }
  });

  it('gives the NIS2 summary under each list name', async () => {
    const s = (await read('nis2-summary')).json;
    assert.equal(s.measureCount, 10);
    assert.equal(s.measures.length, 10);
    assert.ok(s.measures.some((m) => m.score === null) && s.measures.some((m) => m.status === undefined));
    for (const key of ['items', 'controls']) {
      await setKnob('nis2-summary', { spelling: key });
      assert.equal((await read('nis2-summary')).json[key].length, 10, key);
    }
    await setKnob('nis2-summary', { spelling: 'alt-fields' });
    const alt = (await read('nis2-summary')).json.measures;
    assert.ok(alt.every((m) => m.measureId && m.name && !m.title && !m.id));
  });

  it('has one deadline overdue, one due soon, one far and one incident with a bad date', async () => {
    const { incidents } = (await read('nis2-deadlines')).json;
    const state = (d) => (d?.filedAt ? 'filed' : d?.msToDue == null ? 'ok' : d.msToDue <= 0 ? 'overdue' : d.msToDue <= 21_600_000 ? 'near' : 'ok');
    const states = incidents.map((i) => ['earlyWarning', 'notification', 'finalReport'].map((k) => state(i.deadlines[k])));
    assert.ok(states[0].includes('overdue'));
    assert.ok(states[1].includes('near') && !states[1].includes('overdue'));
    assert.ok(states[2].every((s) => s !== 'overdue' && s !== 'near') && incidents[2].deadlines.finalReport.msToDue > 7 * 86_400_000);
    assert.ok(incidents.some((i) => Number.isNaN(Date.parse(i.detectedAt))));
    assert.ok(incidents.some((i) => i.id.includes('/') && i.id.includes(' ')), 'an id that needs encoding');
  });

  it('serves alerts of every band with MITRE fields, by limit and hours', async () => {
    const r = (await read('logs', '?limit=15000')).json;
    assert.equal(r.ok, true);
    const bands = new Set(r.alerts.map((a) => (a.level >= 13 ? 4 : a.level >= 10 ? 3 : a.level >= 7 ? 2 : a.level >= 4 ? 1 : 0)));
    assert.equal(bands.size, 5);
    assert.ok(r.alerts.some((a) => a.mitreSummary && a.ruleGroups));
    assert.equal((await read('logs', '?limit=3')).json.alerts.length, 3);
    const recent = (await read('logs', '?limit=100&hours=24')).json.alerts;
    assert.ok(recent.length > 0 && recent.length < r.alerts.length);
    assert.ok(recent.every((a) => Date.now() - Date.parse(a.timestamp) <= 24 * 3_600_000));
    for (const q of ['', '?limit=0', '?limit=50001', '?limit=1.5', '?limit=10&hours=0']) {
      assert.equal((await read('logs', q)).status, 400, q);
    }
  });

  it('generates N alerts on request', async () => {
    await setKnob('logs', { alerts: 15000 });
    const r = (await read('logs', '?limit=15000')).json;
    assert.equal(r.alerts.length, 15000);
    assert.equal(new Set(r.alerts.map((a) => a.id)).size, 15000);
    assert.equal((await read('logs', '?limit=50')).json.alerts.length, 50);
  });

  it('reports the agent state set through the control route', async () => {
    await control('POST', 'agent-state', { wazuhStatus: 'disconnected', deviceStatus: 'INFECTED' });
    try {
      const synced = (await signed(device, 'POST', '/api/agent/sync', { deviceId: device.id })).json;
      assert.equal(synced.deviceStatus, 'INFECTED');
      assert.equal(synced.wazuh.status, 'disconnected');
      assert.equal((await read('stats')).json.wazuh.status, 'disconnected');
      await control('POST', 'agent-state', { wazuh: false });
      assert.equal((await signed(device, 'POST', '/api/agent/sync', { deviceId: device.id })).json.wazuh, null);
    } finally {
      await control('POST', 'agent-state', { wazuhStatus: 'active', deviceStatus: 'SECURE', wazuh: true });
    }
  });
});

describe('tickets', () => {
  it('lists, opens and creates tickets of this device only', async () => {
    const device = await enrol();
    const list = async (d = device) => (await signed(d, 'GET', `/api/agent/tickets?deviceId=${enc(d.id)}`)).json.tickets;
    const seeded = await list();
    assert.ok(seeded.length >= 3);
    assert.ok(seeded.some((t) => t.commentCount === 0) && seeded.some((t) => t.commentCount > 0));

    const created = await signed(device, 'POST', '/api/agent/tickets', { deviceId: device.id, title: 'Нов проблем', description: 'Описание' });
    assert.equal(created.json.ok, true);
    const after = await list();
    assert.equal(after.length, seeded.length + 1);
    assert.deepEqual({ ...after[0], createdAt: undefined, id: undefined },
      { title: 'Нов проблем', status: 'OPEN', priority: 'NORMAL', commentCount: 0, createdAt: undefined, id: undefined });

    await control('POST', `tickets/${after[0].id}/comments`, { message: 'We are on it.' });
    const one = (await signed(device, 'GET', `/api/agent/tickets/${after[0].id}`)).json.ticket;
    assert.equal(one.description, 'Описание');
    assert.deepEqual(one.comments.map((c) => [c.fromAdmin, c.message]), [[true, 'We are on it.']]);
    assert.equal((await list())[0].commentCount, 1);

    const stranger = await enrol();
    assert.equal((await signed(stranger, 'GET', `/api/agent/tickets/${after[0].id}`)).status, 404);
    assert.ok(!(await list(stranger)).some((t) => t.id === after[0].id));
  });

  it('refuses a ticket without subject or description, and a list without a device id', async () => {
    const device = await enrol();
    for (const body of [{ deviceId: device.id, title: ' ', description: 'd' }, { deviceId: device.id, title: 't' }]) {
      const r = await signed(device, 'POST', '/api/agent/tickets', body);
      assert.equal(r.status, 400);
      assert.equal(r.json.ok, false);
    }
    assert.equal((await signed(device, 'GET', '/api/agent/tickets')).status, 400);
  });
});

describe('CORS on the release route', () => {
  after(clearKnobs);

  it('allows exactly the page origins given at start, on the release route only', async () => {
    for (const origin of [HARNESS_ORIGIN, 'orvexia://localhost']) {
      const r = await portal.request('GET', '/api/agent/app-release', { headers: { Origin: origin } });
      assert.equal(r.status, 200);
      assert.equal(r.headers['access-control-allow-origin'], origin);
      assert.match(r.json.latestVersion, /^\d+\.\d+\.\d+$/);
      assert.ok(r.json.windowsUrl.startsWith('https://127.0.0.1:'));
    }
    const foreign = await portal.request('GET', '/api/agent/app-release', { headers: { Origin: 'https://evil.example' } });
    assert.equal(foreign.status, 200);
    assert.equal(foreign.headers['access-control-allow-origin'], undefined);

    const preflight = await portal.request('OPTIONS', '/api/agent/app-release', {
      headers: { Origin: HARNESS_ORIGIN, 'Access-Control-Request-Method': 'GET' },
    });
    assert.equal(preflight.status, 204);
    assert.match(preflight.headers['access-control-allow-methods'], /GET/);

    const device = await enrol();
    for (const [method, target] of [['GET', `/api/agent/${enc(device.id)}/stats`], ['OPTIONS', '/api/agent/sync'], ['POST', '/api/client/desktop-auth/login']]) {
      const r = await portal.request(method, target, { headers: { Origin: HARNESS_ORIGIN, ...signedHeaders(device, method, target) } });
      assert.equal(r.headers['access-control-allow-origin'], undefined, target);
    }
  });

  it('keeps CORS on knob replies, so the page sees the failure', async () => {
    await setKnob('app-release', { status: 503 });
    const r = await portal.request('GET', '/api/agent/app-release', { headers: { Origin: HARNESS_ORIGIN } });
    assert.equal(r.status, 503);
    assert.equal(r.headers['access-control-allow-origin'], HARNESS_ORIGIN);
    await setKnob('app-release', { latestVersion: '1.0.1' });
    assert.equal((await portal.request('GET', '/api/agent/app-release')).json.latestVersion, '1.0.1');
  });

  it('defaults to the agent origin alone', async () => {
    const plain = await startPortal();
    try {
      const r = await plain.request('GET', '/api/agent/app-release', { headers: { Origin: 'orvexia://localhost' } });
      assert.equal(r.headers['access-control-allow-origin'], 'orvexia://localhost');
      const h = await plain.request('GET', '/api/agent/app-release', { headers: { Origin: HARNESS_ORIGIN } });
      assert.equal(h.headers['access-control-allow-origin'], undefined);
    } finally {
      plain.stop();
    }
  });
});

describe('manager client API', () => {
  const login = (email, password) => portal.request('POST', '/api/client/desktop-auth/login', { body: { email, password } });
  const bearer = (token) => ({ Authorization: `Bearer ${token}` });

  it('signs in, refuses a bad password and asks a marked account for MFA', async () => {
    const good = await login(' Manager@orvexia-test.example ', 'manager-pass');
    assert.equal(good.status, 200);
    assert.ok(good.json.token.length > 20);
    assert.equal(good.json.user.email, 'manager@orvexia-test.example');
    assert.ok(good.json.organization.id && good.json.organization.name);
    const cases = [
      ['manager@orvexia-test.example', 'wrong', 'invalid_credentials'],
      ['nobody@orvexia-test.example', 'manager-pass', 'invalid_credentials'],
      ['mfa@orvexia-test.example', 'manager-pass', 'mfa_required'],
    ];
    for (const [email, password, error] of cases) {
      const r = await login(email, password);
      assert.equal(r.status, 401, email);
      assert.equal(r.json.error, error, email);
    }
    // A sign-in may carry an old token; it does not matter.
    assert.equal((await portal.request('POST', '/api/client/desktop-auth/login', {
      body: { email: 'manager@orvexia-test.example', password: 'manager-pass' }, headers: bearer('stale'),
    })).status, 200);
  });

  it('answers the seven reads with a session and a bare 401 without one', async () => {
    const { token } = (await login('manager@orvexia-test.example', 'manager-pass')).json;
    const reads = {
      'nis2-compliance': (v) => typeof v.overallScore === 'number' && typeof v.measuresCompleted === 'number' && typeof v.evidenceCoverage === 'number',
      'nis2-measures': (v) => v.length === 10 && v.every((m, i) => m.measureNumber === i + 1 && 'status' in m && 'score' in m && typeof m.notes === 'string'),
      incidents: (v) => v.length > 0 && v.every((x) => x.id && x.title && x.severity && x.status),
      risks: (v) => v.length > 0 && v.every((x) => x.id && x.title && x.category && typeof x.riskScore === 'number'),
      'nis2-policy-uploads': (v) => v.length > 0 && v.every((x) => typeof x.measureNumber === 'number' && x.fileName),
      suppliers: (v) => v.length > 0 && v.every((x) => x.id && x.name && x.criticality),
      training: (v) => v.length > 0 && v.every((x) => x.id && x.userName && x.trainingType),
    };
    for (const [what, holds] of Object.entries(reads)) {
      const r = await portal.request('GET', `/api/client/${what}`, { headers: bearer(token) });
      assert.equal(r.status, 200, what);
      assert.ok(holds(r.json), what);
      for (const headers of [{}, bearer('mgr-made-up'), { Authorization: token }]) {
        const refused = await portal.request('GET', `/api/client/${what}`, { headers });
        assert.equal(refused.status, 401, what);
        assert.deepEqual(refused.json, { ok: false });
      }
    }
  });

  it('stores measure notes that later reads return', async () => {
    const { token } = (await login('manager@orvexia-test.example', 'manager-pass')).json;
    const write = (body) => portal.request('POST', '/api/client/nis2-measures', { body, headers: bearer(token) });
    assert.equal((await write({ measureNumber: 4, notes: 'Доставчици — договорите са прегледани.' })).status, 200);
    const measures = (await portal.request('GET', '/api/client/nis2-measures', { headers: bearer(token) })).json;
    assert.equal(measures.find((m) => m.measureNumber === 4).notes, 'Доставчици — договорите са прегледани.');
    assert.equal((await write({ measureNumber: 4, notes: '' })).status, 200);
    for (const [body, status] of [[{ measureNumber: 11, notes: 'x' }, 404], [{ measureNumber: '4', notes: 'x' }, 400], [{ measureNumber: 4 }, 400]]) {
      assert.equal((await write(body)).status, status, JSON.stringify(body));
    }
  });

  it('ends a session at logout and at expiry, and refuses device headers', async () => {
    const { token } = (await login('manager@orvexia-test.example', 'manager-pass')).json;
    assert.equal((await portal.request('POST', '/api/client/desktop-auth/logout', { headers: bearer(token) })).status, 200);
    assert.equal((await portal.request('GET', '/api/client/risks', { headers: bearer(token) })).status, 401);

    const second = (await login('manager@orvexia-test.example', 'manager-pass')).json.token;
    await control('POST', 'sessions/expire');
    assert.equal((await portal.request('GET', '/api/client/risks', { headers: bearer(second) })).status, 401);

    const third = (await login('manager@orvexia-test.example', 'manager-pass')).json.token;
    const r = await portal.request('GET', '/api/client/risks', { headers: { ...bearer(third), 'X-Orvexia-Device-ID': 'd' } });
    assert.equal(r.status, 400);
  });

  it('keeps the root manager path as before: any bearer, no device headers', async () => {
    assert.equal((await portal.request('GET', '/client/org', { headers: bearer('anything') })).status, 200);
    assert.equal((await portal.request('GET', '/client/org')).status, 401);
  });
});

describe('transport', () => {
  it('compresses a reply in the first coding the request accepts', async () => {
    const plain = await portal.request('GET', '/__test/large/5000');
    assert.equal(plain.headers['content-encoding'], undefined);
    const decode = { gzip: zlib.gunzipSync, deflate: zlib.inflateSync, br: zlib.brotliDecompressSync };
    for (const [accept, coding] of [
      ['gzip, deflate, br', 'gzip'],
      ['br;q=1.0, deflate', 'deflate'],
      ['gzip;q=0, br', 'br'],
      ['identity', undefined],
      ['gzip;q=0', undefined],
    ]) {
      const r = await portal.request('GET', '/__test/large/5000', { headers: { 'Accept-Encoding': accept } });
      assert.equal(r.headers['content-encoding'], coding, accept);
      const body = coding ? decode[coding](r.raw) : r.raw;
      assert.deepEqual(body, plain.raw, accept);
      if (coding) assert.ok(r.raw.length < 200, `${accept}: ${r.raw.length} bytes`);
    }
  });

  it('sends a gzip bomb whatever the request accepts', async () => {
    const r = await portal.request('GET', '/__test/gzip-bomb/1000000');
    assert.equal(r.headers['content-encoding'], 'gzip');
    assert.ok(r.raw.length < 2000, `${r.raw.length} bytes`);
    assert.deepEqual(zlib.gunzipSync(r.raw), Buffer.alloc(1_000_000));
  });

  it('records whether a connection resumed an earlier TLS session', async () => {
    const since = (await control('GET', 'requests?all=1')).json.at(-1).seq;
    // A fresh connection for each request; the agent keeps the sessions.
    const agent = new https.Agent({ keepAlive: false, ca: fs.readFileSync(portal.info.ca) });
    for (let i = 0; i < 2; ++i) await portal.request('GET', '/__test/status/204', { agent });
    await portal.request('GET', '/__test/status/204');
    const seen = (await control('GET', `requests?path=/__test/status/204&since=${since}`)).json;
    assert.deepEqual(seen.map((r) => r.tlsResumed), [false, true, false]);
  });
});
