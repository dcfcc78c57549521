/*
 * Answers capability queries: image paging alone is supported, without an interface pointer.
 */
#include "AlgImagePaging.h"

bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E query, void** out) {
    if (out != nullptr) *out = nullptr;
    return query == ALG_SUPPORT_IMAGE_PAGING;
}
