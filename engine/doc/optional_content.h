// Which optional content a document shows: the groups its default
// configuration turns off, read once from the catalog's /OCProperties, and
// the visibility of a group or membership dictionary that marks content.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/allocator.h"
#include "engine/core/ref.h"
#include "engine/object/pdf_object.h"

namespace vistrel {

class OptionalContent {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    // Nested visibility expressions deeper than this, or an expression of
    // more than kMaxExpressionTerms terms, count as unreadable: the
    // membership dictionary's /P decides instead.
    static constexpr int kMaxExpressionDepth = 32;
    static constexpr int kMaxExpressionTerms = 4096;

    // The default configuration /D of the catalog's /OCProperties: the
    // groups listed in /OCGs that it turns off (/BaseState /OFF turns off
    // all but those in /ON; /ON, the default, and /Unchanged turn off those
    // in /OFF). Null when the catalog has no /OCProperties or the
    // configuration turns no group off: everything is shown then.
    static Ref<OptionalContent> read(PdfDict& catalog);

    // Content marked with `marker` (a value of /Properties or an XObject's
    // /OC: an optional content group, a membership dictionary, or a
    // reference to one) is shown. A group not listed, or anything that is
    // neither, is shown. `terms` grows by the group references looked at,
    // for the caller to charge.
    bool visible(PdfObject* marker, std::uint64_t& terms) const;
    // The group of this object number is shown.
    bool groupVisible(std::int32_t number) const { return !hidden_.contains(number); }

    void addRef() { ++refCount_; }
    void release() {
        if (--refCount_ == 0)
            delete this;
    }

private:
    OptionalContent() = default;
    ~OptionalContent() = default;

    // A membership dictionary's visibility: its /VE when readable, else
    // /OCGs under /P.
    bool membershipVisible(PdfDict& membership, std::uint64_t& terms) const;

    std::unordered_set<std::int32_t> hidden_;
    // The visibility of membership dictionaries met before, by object
    // number: content marks the same one over and over.
    mutable std::unordered_map<std::int32_t, bool> memberships_;
    std::uint32_t refCount_ = 1;
};

}  // namespace vistrel
