import { useEffect } from "react";
import { invoke } from "../native";
