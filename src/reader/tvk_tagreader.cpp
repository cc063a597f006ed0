/*
 * Child readers come from the module, which must be set.
 */
#include "reader/tvk_tagreader.h"

#include "reader/tvk_readermodule.h"

namespace tvk {

TagReader* TagReader::getTagReader(String const& path)
{
    return readerModule->findTagReader(path);
}

} // namespace tvk
