# Turns Debian's Mozilla CA bundle into a C++ source with one PEM literal per
# root (one literal each keeps every string well under compiler limits).
# Inputs: -DINPUT=<bundle> -DOUTPUT=<generated .cpp>
file(READ "${INPUT}" bundle)
string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[A-Za-z0-9+/=\r\n]+-----END CERTIFICATE-----" blocks "${bundle}")
list(LENGTH blocks count)
if(count EQUAL 0)
  message(FATAL_ERROR "no certificates found in ${INPUT}")
endif()
set(body "")
foreach(block IN LISTS blocks)
  string(REPLACE "\r" "" block "${block}")
  string(APPEND body "    R\"pem(${block}\n)pem\",\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT}; do not edit.\n"
"#include \"portal/public_roots.h\"\n\n"
"namespace orvexia {\n\n"
"const char* const k_public_root_pems[] = {\n${body}};\n\n"
"const std::size_t k_public_root_count = ${count};\n\n"
"}  // namespace orvexia\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
