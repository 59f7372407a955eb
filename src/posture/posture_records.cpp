/*
 * Boils one posture collection down to a flat set of verdicts and turns the audit and summary
 * records into JSON objects. derive_posture_snapshot only reads the probe, combining or copying
 * its fields. The to_ordered_json overloads keep keys in the order they are assigned, and the
 * audit overload nests the objects built by the firewall and update overloads.
 */
#include "posture/posture_records.h"

namespace orvexia {

PostureSnapshot derive_posture_snapshot(const PostureProbe& probe) {
    const FirewallStatus& fw = probe.audit.firewall;
    // One profile off fails the whole firewall verdict: true, false, true gives firewall_ok false.
    // The update verdict needs a count of exactly 0, so the fallback count of 2 gives updates_ok
    // false.
    return PostureSnapshot{
        .firewall_ok = fw.domain_enabled && fw.private_enabled && fw.public_enabled,
        .antivirus_active = probe.audit.antivirus_active,
        .updates_ok = probe.audit.updates.pending_count == 0,
        .disk_encrypted = probe.disk_encrypted,
        .uac_enabled = probe.audit.uac_enabled,
        .integrity_ok = probe.integrity.ok,
        .integrity_dev_mode = probe.integrity.dev_mode,
        .integrity_status_code = probe.integrity.status_code,
    };
}

OrderedJson to_ordered_json(const FirewallStatus& status) {
    // Assignment order is the key order in the output, so moving a line changes the text.
    OrderedJson j = OrderedJson::object();
    j["domain_enabled"] = status.domain_enabled;
    j["private_enabled"] = status.private_enabled;
    j["public_enabled"] = status.public_enabled;
    j["raw_output"] = status.raw_output;
    return j;
}

OrderedJson to_ordered_json(const WindowsUpdateStatus& status) {
    OrderedJson j = OrderedJson::object();
    j["last_check"] = status.last_check;
    j["pending_count"] = status.pending_count;
    j["details"] = status.details;
    return j;
}

OrderedJson to_ordered_json(const VulnAuditResult& result) {
    OrderedJson j = OrderedJson::object();
    j["firewall"] = to_ordered_json(result.firewall);
    j["updates"] = to_ordered_json(result.updates);
    j["antivirus_active"] = result.antivirus_active;
    j["uac_enabled"] = result.uac_enabled;
    j["audit_timestamp"] = result.audit_timestamp;
    return j;
}

OrderedJson to_ordered_json(const PostureSnapshot& snapshot) {
    OrderedJson j = OrderedJson::object();
    j["firewall_ok"] = snapshot.firewall_ok;
    j["antivirus_active"] = snapshot.antivirus_active;
    j["updates_ok"] = snapshot.updates_ok;
    j["disk_encrypted"] = snapshot.disk_encrypted;
    j["uac_enabled"] = snapshot.uac_enabled;
    j["integrity_ok"] = snapshot.integrity_ok;
    j["integrity_dev_mode"] = snapshot.integrity_dev_mode;
    j["integrity_status_code"] = snapshot.integrity_status_code;
    return j;
}

}  // namespace orvexia
