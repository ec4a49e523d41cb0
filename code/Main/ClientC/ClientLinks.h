#pragma once

#include <memory>

#include "ConnectionPortsFactory.h"

namespace quilox
{
// The links of the client program that are there; the others stay the absent ones of the
// base class.
class ClientLinks : public ConnectionPortsFactory
{
public:
    ClientLinks();
    ~ClientLinks() override;

    std::shared_ptr<ClientPidReporter> clientPidReporter() override;

private:
    std::shared_ptr<ClientPidReporter> mPidReporter;
};
} // namespace quilox
