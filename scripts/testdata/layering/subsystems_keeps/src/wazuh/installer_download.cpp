#include "wazuh/installer_download.h"
#include "portal/url_normalizer.h"
