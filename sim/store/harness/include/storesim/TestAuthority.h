// TEST ONLY: a certificate authority made afresh at run time, so tests can serve and check TLS
// without any key in the sources. It signs one server certificate for the names it is given.
//
//   auto authority = TestAuthority::Create(folder, {"localhost"}, &error);
//   ... serve with authority->certificateFile and authority->keyFile; trust authority->caFile
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillo::storesim {

struct TestAuthority {
    std::string caFile;           // the authority's certificate (PEM)
    std::string certificateFile;  // server certificate signed by it (PEM)
    std::string keyFile;          // the server certificate's private key (PEM, 0600)

    // Writes "test-ca.pem", "test-server.pem" and "test-server-key.pem" into `folder`. The
    // server certificate carries `names` as its subject alternative names (an IPv4 address
    // as an IP entry, anything else as a DNS name); the authority's name carries `folder`, so
    // two authorities never pass for each other. None, with `error`, when that fails.
    static std::optional<TestAuthority> Create(const std::string& folder,
                                               const std::vector<std::string>& names,
                                               std::string* error);
};

}  // namespace quillo::storesim
