export const k_terms_accepted_key = "orvexia_eula_accepted_v1";
