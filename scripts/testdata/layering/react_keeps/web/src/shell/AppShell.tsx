import { useState } from "react";
import { invoke } from "../native";
