/* Stands in for the Windows SDK's wchar.h in the build without a C runtime:
 * the public headers take only wchar_t from it. */
#include <stddef.h>
