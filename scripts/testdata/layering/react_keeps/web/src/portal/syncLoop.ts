import { invoke } from "../native";
import { reactToReply } from "./reactToReply";

export const from = "react";
