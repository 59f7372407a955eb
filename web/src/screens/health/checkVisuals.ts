import { Flame, HardDrive, Lock, Monitor, ScanEye, ShieldCheck, type LucideIcon } from "lucide-react";
import type { PostureCheckId } from "./postureChecks";

export const k_check_icons: Record<PostureCheckId, LucideIcon> = {
  firewall: Flame,
  antivirus: ShieldCheck,
  updates: Monitor,
  encryption: HardDrive,
  uac: Lock,
  integrity: ScanEye,
};

export const checkLabelKey = (id: PostureCheckId) => `healthLayer.${id}`;
export const checkDescriptionKey = (id: PostureCheckId) => `securityStatus.desc.${id}`;
export const checkFixKey = (id: PostureCheckId) => `securityStatus.fix.${id}`;
