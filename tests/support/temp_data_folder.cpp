/*
 * Overrides the data folder globally without saving the former override, so instances must not
 * overlap.
 */
#include "temp_data_folder.h"

#include "core/platform/data_folder.h"

namespace vamlor::test {

TempDataFolder::TempDataFolder()
{
    platform::DataFolder::setOverride(dir_.path());
}

TempDataFolder::~TempDataFolder()
{
    platform::DataFolder::setOverride(QString());
}

} // namespace vamlor::test
