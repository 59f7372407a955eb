// One line of the agent's audit log, written from the page. Nothing waits for
// it and a failure to write it changes nothing.
import { invoke } from "../native";

export type AuditLevel = "INFO" | "WARN" | "ERROR";

export function auditLine(level: AuditLevel, category: string, message: string): void {
  invoke("audit_log_client", { level, category, message }).catch(() => {});
}
