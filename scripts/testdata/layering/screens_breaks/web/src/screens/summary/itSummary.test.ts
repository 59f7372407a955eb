import { figures } from "../dashboard/testFigures";
