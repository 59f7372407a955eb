// cxx_post_peer: the POST of the background sync's benchmark as the smallest
// C++ program makes it, for the memory comparison: libstdc++ and libcurl
// loaded, one easy handle, the trust file, the headers and the body of the
// curl command line it is given in curl's place.
//
// It reads the part of curl's command line that the benchmark writes:
//   --cacert FILE  -H HEADER...  --data-binary @FILE  URL
// and skips the rest (-sS, --fail, -o /dev/null, --tlsv1.2, -X POST): it always
// posts, over TLS 1.2 or later, fails on an HTTP status of 400 or more as
// --fail does (exit 22), and discards the reply.
#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cacert, body_file, url;
    std::vector<std::string> headers;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--cacert" && has_value)
            cacert = argv[++i];
        else if (arg == "-H" && has_value)
            headers.emplace_back(argv[++i]);
        else if (arg == "--data-binary" && has_value && argv[i + 1][0] == '@')
            body_file = argv[++i] + 1;
        else if ((arg == "-o" || arg == "-X") && has_value)
            ++i;
        else if (!arg.starts_with("-"))
            url = arg;
    }
    // Read with stdio: no iostreams, so the process pays for the language runtime and nothing more.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(body_file.c_str(), "rb"),
                                                             &std::fclose);
    if (url.empty() || !in) {
        std::fprintf(stderr,
                     "usage: cxx_post_peer --cacert FILE [-H HEADER]... "
                     "--data-binary @FILE URL\n");
        return 2;
    }
    std::string body;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;)
        body.append(chunk, n);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CAINFO, cacert.c_str());
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    const CURLcode rc = curl_easy_perform(handle);
    if (rc != CURLE_OK)
        std::fprintf(stderr, "cxx_post_peer: %s\n", curl_easy_strerror(rc));
    curl_slist_free_all(list);
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    return rc == CURLE_OK ? 0 : rc == CURLE_HTTP_RETURNED_ERROR ? 22 : 1;
}
