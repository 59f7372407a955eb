// Build-time settings of the page (vite.config.ts): the enrol endpoint the page
// starts from (the product's portal; test builds point it at the test portal)
// and the bare host of the product's portal domain.
declare const __ORVEXIA_ENROLL_URL__: string;
declare const __ORVEXIA_PORTAL_BARE_HOST__: string;

export const k_built_in_enroll_url: string = __ORVEXIA_ENROLL_URL__;
export const k_portal_bare_host: string = __ORVEXIA_PORTAL_BARE_HOST__;
