import {
  Languages,
  type LucideIcon,
} from "lucide-react";

export async function load() {
  return import("react");
}
