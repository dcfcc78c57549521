// Operations on an image window: the second host-facing view of an algorithm,
// at the start of the object.
#pragma once

#include "AlgorithmTypes.h"

struct ImagePageInfo;

class AlgImagePaging : public AlgorithmTypes {
  public:
    // Slot 3.
    virtual ~AlgImagePaging() = default;
    virtual ALG_RESULT_E Program(ImagePageInfo& info) = 0;
    virtual ALG_RESULT_E Verify(ImagePageInfo& info) = 0;
    virtual ALG_RESULT_E VerifySecProt() = 0;
    virtual ALG_RESULT_E Read(ImagePageInfo& info) = 0;
    // Writes null to *out when out is given; true only for the image-paging query.
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out);
};
