// The test portal's data: realistic replies with enough variety for every
// screen (each severity, passed and failed checks, overdue and far deadlines,
// routine and risk-worthy signals, Bulgarian and English texts). Times are
// relative to a base time so that the data keeps its shape whenever it runs.
// No URL here leaves the loopback portal: every link points back at it.

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const iso = (ms) => new Date(ms).toISOString();

// --------------------------------------------------------------- vulnerabilities

const vulnerabilityRows = [
  ['CVE-2024-38063', 'Critical', 'Windows TCP/IP stack: remote code execution through IPv6 packets', 'Windows 11 Pro', '10.0.22631.3880'],
  ['CVE-2024-4671', 'Critical', 'Chromium: use after free in Visuals', 'Google Chrome', '124.0.6367.155'],
  ['CVE-2024-30088', 'High', 'Windows kernel: elevation of privilege through a race condition', 'Windows 11 Pro', '10.0.22631.3737'],
  ['CVE-2024-21412', 'High', 'Internet shortcut files: security feature bypass', 'Windows 11 Pro', '10.0.22631.3155'],
  ['CVE-2023-36884', 'High', 'Office and Windows HTML: remote code execution', 'Microsoft 365 Apps', '16.0.16529.20154'],
  ['CVE-2024-11477', 'Medium', '7-Zip: integer underflow in Zstandard decompression', '7-Zip', '23.01'],
  ['CVE-2023-44487', 'Medium', 'HTTP/2 rapid reset: denial of service', '.NET Runtime', '7.0.11'],
  ['CVE-2024-0056', 'Medium', 'SQL data provider: security feature bypass', 'Microsoft.Data.SqlClient', '5.1.1'],
  ['CVE-2023-4863', 'Medium', 'libwebp: heap buffer overflow in WebP images', 'Mozilla Firefox', '117.0'],
  ['CVE-2024-20666', 'Low', 'BitLocker: security feature bypass with physical access', 'Windows 11 Pro', '10.0.22631.3007'],
  ['CVE-2023-36036', 'Low', 'Cloud Files mini filter driver: elevation of privilege', 'Windows 11 Pro', '10.0.22631.2715'],
  ['CVE-2024-21320', 'Low', 'Windows themes: spoofing through a crafted theme file', 'Windows 11 Pro', '10.0.22631.3007'],
];

function vulnerabilityItems(alt) {
  return vulnerabilityRows.map(([cve, severity, title, pkg, version], i) =>
    alt
      // The alternative field names a portal may use for the same facts.
      ? { findingId: `vuln-${i + 1}`, cveId: cve, summary: title, level: severity, package: pkg, version }
      : { id: `vuln-${i + 1}`, cve, title, severity, package: pkg, version });
}

function bySeverity() {
  const counts = { critical: 0, high: 0, medium: 0, low: 0 };
  for (const [, severity] of vulnerabilityRows) counts[severity.toLowerCase()] += 1;
  return counts;
}

// ------------------------------------------------------------------ SCA results

const scaPolicies = [
  { name: 'CIS Microsoft Windows 11 Enterprise Benchmark v3.0.0', policyId: 'cis_win11_enterprise', pass: 187, fail: 96, invalid: 12, score: 66.08 },
  { name: 'Orvexia endpoint baseline', policyId: 'orvexia_endpoint_baseline', pass: 12, fail: 0, invalid: 1, score: 87.25 },
  { name: 'Windows audit policy', policyId: 'sca_win_audit', pass: 0, fail: 0, invalid: 0 },
];

const complianceRows = [
  ['26001', 'Ensure "Enforce password history" is set to 24 or more passwords', 'passed'],
  ['26002', 'Ensure "Maximum password age" is set to 365 or fewer days', 'failed'],
  ['26005', 'Ensure "Account lockout threshold" is set to 5 or fewer invalid logon attempts', 'failed'],
  ['26031', 'Ensure "Accounts: Guest account status" is set to Disabled', 'passed'],
  ['26077', 'Ensure "Interactive logon: Machine inactivity limit" is 900 seconds or fewer', 'not applicable'],
  ['26112', 'Ensure Windows Firewall: Public profile is On', 'passed'],
  ['26140', 'Ensure "Turn off Autoplay" is set to All drives', 'failed'],
  ['26201', 'Ensure BitLocker protects the operating system drive', 'passed'],
];

function complianceItems(alt) {
  return complianceRows.map(([id, title, status]) =>
    alt ? { checkId: id, check: title, result: status } : { id, title, status });
}

function complianceTotals() {
  const t = { pass: 0, fail: 0, invalid: 0 };
  for (const p of scaPolicies) {
    t.pass += p.pass;
    t.fail += p.fail;
    t.invalid += p.invalid;
  }
  return { ...t, total: t.pass + t.fail + t.invalid };
}

// The security summary in one of the shapes a portal may send: the default
// (vulnerabilities.items, compliance.scaPolicies and compliance.items) or the
// alternatives named by the spelling flags.
export function securitySummary(flags, agent) {
  const alt = flags.has('alt-fields');
  const vulnItems = vulnerabilityItems(alt);
  const checks = complianceItems(alt);
  const vulnerabilities = { bySeverity: bySeverity(), hint: 'Vulnerability data from the last Wazuh scan (every 6 hours).' };
  const reply = { ok: true, agent: { id: agent.id, name: agent.name } };

  if (flags.has('vuln-bare')) reply.vulnerabilities = vulnItems;
  else if (flags.has('vuln-top')) {
    reply.vulnerabilities = vulnerabilities;
    reply.vulnerabilityItems = vulnItems;
  } else if (flags.has('vuln-list')) reply.vulnerabilities = { ...vulnerabilities, list: vulnItems };
  else reply.vulnerabilities = { ...vulnerabilities, items: vulnItems };

  const compliance = { totals: complianceTotals() };
  if (!flags.has('no-sca')) compliance.scaPolicies = scaPolicies;
  if (flags.has('compliance-bare')) reply.compliance = checks;
  else if (flags.has('compliance-top')) {
    reply.compliance = compliance;
    reply.complianceFindings = checks;
  } else if (flags.has('compliance-checks')) reply.compliance = { ...compliance, checks };
  else if (flags.has('compliance-list')) reply.compliance = { ...compliance, list: checks };
  else reply.compliance = { ...compliance, items: checks };
  return reply;
}

// ----------------------------------------------------------------- NIS2 measures

// The ten risk-management measures of NIS2 Article 21(2), (a) to (j).
export const nis2MeasureTitles = [
  'Policies on risk analysis and information system security',
  'Incident handling',
  'Business continuity, backup management and crisis management',
  'Supply chain security',
  'Security in acquisition, development and maintenance, including vulnerability handling',
  'Policies to assess the effectiveness of cybersecurity risk-management measures',
  'Basic cyber hygiene practices and cybersecurity training',
  'Policies on the use of cryptography and encryption',
  'Human resources security, access control and asset management',
  'Multi-factor authentication and secured communications',
];

// Device view: a score of each kind (whole, fractional, none) and statuses
// given, derived from the score (status left out) or unknown.
const deviceMeasures = [
  [1, 92, 'COMPLIANT'], [2, 78, 'PARTIAL'], [3, 64.5, 'PARTIAL'], [4, 35, 'NON_COMPLIANT'],
  [5, 58, undefined], [6, null, 'NOT_ASSESSED'], [7, 81, 'COMPLIANT'], [8, 100, 'COMPLIANT'],
  [9, 47, 'NON_COMPLIANT'], [10, 70, undefined],
];

export function nis2Summary(flags) {
  const alt = flags.has('alt-fields');
  const measures = deviceMeasures.map(([n, score, status]) => {
    const title = nis2MeasureTitles[n - 1];
    const m = alt
      ? { measureId: `21.2.${'abcdefghij'[n - 1]}`, measureNumber: n, name: title, complianceScore: score, result: status }
      : { id: `nis2-21-2-${'abcdefghij'[n - 1]}`, measureNumber: n, title, score, status };
    for (const k of Object.keys(m)) if (m[k] === undefined) delete m[k];
    return m;
  });
  const scored = deviceMeasures.filter(([, s]) => typeof s === 'number');
  const overallScore = Math.round((scored.reduce((a, [, s]) => a + s, 0) / scored.length) * 10) / 10;
  const key = flags.has('items') ? 'items' : flags.has('controls') ? 'controls' : 'measures';
  return { overallScore, measureCount: measures.length, [key]: measures };
}

// ------------------------------------------------------------- NIS2 deadlines

const deadlineOffsets = { earlyWarning: DAY, notification: 3 * DAY, finalReport: 30 * DAY };

// Incidents whose deadlines fall on each side of the card's thresholds: one
// overdue, one due within six hours, one far off, and one whose detection time
// does not parse (its deadlines are then unknown or filed).
export function nis2Incidents(base) {
  return [
    { id: 'INC-2041', title: 'Ransomware note found on a file server share', severity: 'CRITICAL', status: 'OPEN', detectedAgoMs: 80 * HOUR, filed: ['earlyWarning'] },
    { id: 'INC-2047', title: 'Фишинг кампания срещу счетоводството', severity: 'HIGH', status: 'INVESTIGATING', detectedAgoMs: 20 * HOUR, filed: [] },
    { id: 'INC-2032', title: 'Suspicious sign-ins to the VPN gateway from abroad', severity: 'MEDIUM', status: 'CONTAINED', detectedAgoMs: 6 * DAY, filed: ['earlyWarning', 'notification'] },
  ].map(({ detectedAgoMs, filed, ...rest }) => {
    const detected = base - detectedAgoMs;
    return {
      ...rest,
      detectedAt: iso(detected),
      deadlines: (now) => Object.fromEntries(Object.entries(deadlineOffsets).map(([k, off]) =>
        [k, { msToDue: detected + off - now, filedAt: filed.includes(k) ? iso(detected + off / 2) : null }])),
    };
  }).concat([{
    id: 'INC 7/1',
    title: 'Lost laptop reported by the sales team',
    severity: 'LOW',
    status: 'OPEN',
    detectedAt: 'not-a-date',
    deadlines: () => ({ earlyWarning: { msToDue: null, filedAt: null }, notification: { filedAt: '2025-01-10T09:00:00Z' } }),
  }]);
}

// ------------------------------------------------------------------- signals

// [level, description, rule id, groups, MITRE summary]
const alertRules = [
  [3, 'Wazuh agent started.', '503', 'ossec', null],
  [3, 'Windows Logon Success', '60106', 'windows, windows_security, authentication_success', 'T1078 Valid Accounts · Defense Evasion, Persistence, Privilege Escalation, Initial Access'],
  [4, 'User Logoff', '60137', 'windows, windows_security', null],
  [5, 'Windows Installer reconfigured the product', '60612', 'windows, windows_application', null],
  [5, 'Service startup type was changed', '61104', 'windows, windows_system, policy_changed', 'T1543.003 Windows Service · Persistence, Privilege Escalation'],
  [6, 'Windows Defender: antimalware definitions updated', '62123', 'windows, windows_defender', null],
  [7, 'Logon failure - unknown user or bad password', '60122', 'windows, windows_security, authentication_failed', 'T1110 Brute Force · Credential Access'],
  [7, 'New Windows service created', '61138', 'windows, windows_system', 'T1543.003 Windows Service · Persistence, Privilege Escalation'],
  [8, 'Scheduled task created by a non-system account', '92154', 'windows, sysmon, persistence', 'T1053.005 Scheduled Task · Execution, Persistence'],
  [9, 'PowerShell downloaded a file from the internet', '91816', 'windows, powershell', 'T1105 Ingress Tool Transfer · Command and Control'],
  [10, 'Multiple Windows logon failures', '60204', 'windows, windows_security, authentication_failures', 'T1110 Brute Force · Credential Access'],
  [10, 'Audit log was cleared', '63103', 'windows, windows_security, log_clearing', 'T1070.001 Clear Windows Event Logs · Defense Evasion'],
  [12, 'User added to the local Administrators group', '60154', 'windows, windows_security, group_changed', 'T1098 Account Manipulation · Persistence, Privilege Escalation'],
  [12, 'PowerShell ran an encoded command', '91837', 'windows, powershell, sysmon', 'T1059.001 PowerShell · Execution'],
  [13, 'Possible credential dumping: LSASS memory read', '92900', 'windows, sysmon, credential_access', 'T1003.001 LSASS Memory · Credential Access'],
  [15, 'Windows Defender: malware detected and not removed', '62110', 'windows, windows_defender, virus', 'T1204.002 Malicious File · Execution'],
];

// The default feed: every rule at least once over the last three weeks, one
// alert without an id and one with a numeric rule id, newest first.
export function fixedAlerts(base) {
  const out = [];
  const spacing = [0.4, 2, 5, 9, 20, 26, 30, 49, 55, 70, 96, 120, 170, 200, 260, 330, 400, 470];
  for (let i = 0; i < spacing.length; i++) {
    const [level, ruleDescription, ruleId, ruleGroups, mitreSummary] = alertRules[(i * 7) % alertRules.length];
    const a = { id: `alert-${1000 + i}`, timestamp: iso(base - spacing[i] * HOUR), level, ruleDescription, ruleId, ruleGroups };
    if (mitreSummary) a.mitreSummary = mitreSummary;
    out.push(a);
  }
  delete out[3].id;
  out[6].ruleId = 1002;
  return out;
}

// n alerts evenly over the window, newest first, with levels from every band.
export function generatedAlerts(base, n, windowHours) {
  const step = Math.max(1000, Math.floor((windowHours * HOUR) / Math.max(1, n)));
  const out = new Array(n);
  for (let i = 0; i < n; i++) {
    const [level, ruleDescription, ruleId, ruleGroups, mitreSummary] = alertRules[(i * 5 + (i >> 4)) % alertRules.length];
    const a = { id: `gen-${i + 1}`, timestamp: iso(base - i * step), level, ruleDescription, ruleId, ruleGroups };
    if (mitreSummary) a.mitreSummary = mitreSummary;
    out[i] = a;
  }
  return out;
}

// -------------------------------------------------------------------- tickets

export function seedTickets(base) {
  return [
    {
      title: 'Не мога да се свържа с VPN от вкъщи',
      status: 'IN_PROGRESS',
      priority: 'HIGH',
      createdAt: iso(base - 3 * DAY),
      description: 'От вчера VPN клиентът показва „Грешка при удостоверяване“. Паролата ми работи за пощата.',
      comments: [
        { fromAdmin: false, createdAt: iso(base - 3 * DAY + HOUR), message: 'Опитах и от телефона — същото.' },
        { fromAdmin: true, createdAt: iso(base - 2 * DAY), message: 'Your VPN certificate expired; we issued a new one. Please restart the VPN client.' },
      ],
    },
    {
      title: 'Suspicious e-mail attachment opened',
      status: 'OPEN',
      priority: 'CRITICAL',
      createdAt: iso(base - 5 * HOUR),
      description: 'I opened an invoice attachment from an unknown sender and Word asked to enable macros. I closed it without enabling.',
      comments: [],
    },
    {
      title: 'Printer on the 2nd floor asks for a driver update',
      status: 'RESOLVED',
      priority: 'LOW',
      createdAt: iso(base - 12 * DAY),
      description: 'The printer dialog says a new driver is available. Should I install it?',
      comments: [{ fromAdmin: true, createdAt: iso(base - 11 * DAY), message: 'The driver was pushed centrally; no action needed.' }],
    },
    {
      title: 'Request: access to the shared finance folder',
      status: 'ON_HOLD',
      priority: 'NORMAL',
      createdAt: iso(base - 30 * DAY),
      description: 'Please grant read access to \\\\files\\finance for the quarterly report.',
      comments: [{ fromAdmin: true, createdAt: iso(base - 29 * DAY), message: 'Waiting for approval from the finance manager.' }],
    },
  ];
}

// --------------------------------------------------------- manager client API

export function clientMeasures() {
  const rows = [
    ['COMPLETED', 95, 'Policy v3 approved by the board in March.'],
    ['COMPLETED', 88, 'Incident response playbook tested in Q2.'],
    ['IN_PROGRESS', 60, 'Backups tested monthly; DR site pending.'],
    ['IN_PROGRESS', 45, ''],
    ['NOT_STARTED', 10, ''],
    ['IN_PROGRESS', 52, 'Internal audit planned.'],
    ['COMPLETED', 90, 'Обучение за фишинг — проведено през май.'],
    ['COMPLETED', 100, ''],
    ['IN_PROGRESS', 67, 'Asset inventory at 80 %.'],
    ['NOT_STARTED', 20, 'MFA roll-out starts with the finance team.'],
  ];
  return rows.map(([status, score, notes], i) => ({
    measureNumber: i + 1, title: nis2MeasureTitles[i], status, score, notes, evidenceCount: Math.round(score / 25),
  }));
}

export function clientOverview(measures) {
  const completed = measures.filter((m) => m.status === 'COMPLETED').length;
  const overallScore = Math.round(measures.reduce((a, m) => a + m.score, 0) / measures.length);
  const withEvidence = measures.filter((m) => m.evidenceCount > 0).length;
  return { overallScore, measuresCompleted: completed, evidenceCoverage: Math.round((withEvidence / measures.length) * 100) };
}

export const clientIncidents = [
  { id: 'INC-2041', title: 'Ransomware note found on a file server share', severity: 'CRITICAL', status: 'OPEN' },
  { id: 'INC-2047', title: 'Фишинг кампания срещу счетоводството', severity: 'HIGH', status: 'INVESTIGATING' },
  { id: 'INC-2032', title: 'Suspicious sign-ins to the VPN gateway from abroad', severity: 'MEDIUM', status: 'CONTAINED' },
  { id: 'INC-1998', title: 'Lost laptop reported by the sales team', severity: 'LOW', status: 'CLOSED' },
];

export const clientRisks = [
  { id: 'RSK-101', title: 'Single backup location for the accounting database', category: 'Business continuity', riskScore: 16 },
  { id: 'RSK-104', title: 'Cloud e-mail provider without a data processing agreement', category: 'Supply chain', riskScore: 12 },
  { id: 'RSK-110', title: 'Shared administrator account on the firewall', category: 'Access control', riskScore: 20 },
  { id: 'RSK-117', title: 'Остарели работни станции с Windows 10', category: 'Vulnerability management', riskScore: 9 },
];

export const clientPolicyUploads = [
  { measureNumber: 1, fileName: 'Information-security-policy-v3.pdf' },
  { measureNumber: 2, fileName: 'Incident-response-playbook.docx' },
  { measureNumber: 7, fileName: 'Обучение-фишинг-2025.pdf' },
];

export const clientSuppliers = [
  { id: 'SUP-01', name: 'Northwind Cloud Hosting', criticality: 'HIGH' },
  { id: 'SUP-02', name: 'Балкан Телеком', criticality: 'CRITICAL' },
  { id: 'SUP-03', name: 'Contoso Payroll Services', criticality: 'MEDIUM' },
  { id: 'SUP-04', name: 'Office supplies wholesaler', criticality: 'LOW' },
];

export const clientTraining = [
  { id: 'TR-301', userName: 'Мария Иванова', trainingType: 'Phishing awareness' },
  { id: 'TR-302', userName: 'Georgi Petrov', trainingType: 'Secure remote work' },
  { id: 'TR-303', userName: 'Elena Dimitrova', trainingType: 'Incident reporting under NIS2' },
  { id: 'TR-304', userName: 'Николай Стоянов', trainingType: 'Password and MFA hygiene' },
];
