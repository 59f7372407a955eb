#include "posture/usb_monitor.h"
#include "portal/signing.h"
