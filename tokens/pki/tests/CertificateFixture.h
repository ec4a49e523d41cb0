#pragma once

#include <string>

#include "ScratchDirectory.h"
#include "ToolRunner.h"

// Keys and certificates made with the openssl command line in a scratch directory.
class CertificateFixture
{
public:
    // A self-signed RSA certificate valid for the days given; returns the certificate path
    // (PEM) and leaves the key beside it as name.key.
    std::string makeCertificate(const std::string& name, const std::string& subject, const std::string& serial,
                                int days = 9000)
    {
        const std::string certificate = mScratch.file(name + ".pem");
        mustRun({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", mScratch.file(name + ".key"),
                 "-out", certificate, "-days", std::to_string(days), "-subj", subject, "-set_serial", serial});
        return certificate;
    }

    // A PKCS#12 file of a certificate made by makeCertificate, with extra openssl options.
    std::string makePfx(const std::string& name, const std::string& file, const std::string& password,
                        const std::vector<std::string>& options = {})
    {
        std::vector<std::string> command = {"openssl", "pkcs12", "-export", "-in", mScratch.file(name + ".pem"),
                                            "-inkey", mScratch.file(name + ".key"), "-out", file,
                                            "-passout", "pass:" + password};
        command.insert(command.end(), options.begin(), options.end());
        mustRun(command);
        return file;
    }

    std::string openssl(const std::string& certificate, const std::vector<std::string>& options)
    {
        std::vector<std::string> command = {"openssl", "x509", "-in", certificate, "-noout"};
        command.insert(command.end(), options.begin(), options.end());
        const std::string output = mScratch.file("openssl.out");
        mustRun(command, output);
        std::string text = fileText(output);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const auto equals = text.find('=');
        return equals == std::string::npos ? text : text.substr(equals + 1);
    }

    const ScratchDirectory& scratch() const { return mScratch; }

private:
    ScratchDirectory mScratch;
};
