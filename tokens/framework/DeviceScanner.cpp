#include "DeviceScanner.h"

namespace TokenLib {

DeviceScanner::~DeviceScanner() = default;

void DeviceScanner::reposition(Token&, const Found&) {}

bool DeviceScanner::loadModule(const std::wstring&) { return false; }

} // namespace TokenLib
