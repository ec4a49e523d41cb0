#pragma once

#include <string>

// Certificates made with the openssl command line, independent of the code under test.
class TestPki {
public:
    TestPki();
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // A self-signed CA as <dir>/<name>.crt and .key.
    void makeCa(const std::string& name, const std::string& commonName);
    // A leaf for 127.0.0.1 (server and client use) signed by the CA named ca.
    void makeLeaf(const std::string& name, const std::string& commonName, const std::string& ca);

    std::string crt(const std::string& name) const { return dir_ + "/" + name + ".crt"; }
    std::string key(const std::string& name) const { return dir_ + "/" + name + ".key"; }
    const std::string& dir() const { return dir_; }

private:
    void openssl(std::initializer_list<std::string> args) const;
    std::string dir_;
};
