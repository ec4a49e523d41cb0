#include "Config/LogConfigs.h"

namespace quilox
{
LogConfigs::LogConfigs(NoPath)
{
}
} // namespace quilox
