// The marked-content operators. Sections are counted whatever their tag, so
// that an "EMC" closes its own "BMC" or "BDC"; a "BDC" tagged /OC whose
// property list (named in /Properties, or given in place) the document's
// optional content hides, hides what comes up to its "EMC". Without optional
// content they do nothing at all.
#include "engine/constants/name_constants.h"
#include "engine/render/content/content_interpreter.h"
#include "engine/render/content/operators.h"

namespace vistrel {

std::int32_t opBMC(ContentInterpreter& in) {
    if (in.optionalContent())
        in.beginMarkedContent(false);
    return kStatusDone;
}

std::int32_t opBDC(ContentInterpreter& in) {
    if (!in.optionalContent())
        return kStatusDone;
    bool hides = false;
    // Inside a hidden section nothing more can be hidden: nothing is looked up.
    if (!in.hidden()) {
        ObjectRef properties = in.operands().pop();
        ObjectRef tag = in.operands().pop();
        const PdfName* name = tag ? nameOf(tag->direct()) : nullptr;
        if (name && names::OC.equals(name) && properties) {
            PdfObject* marker = properties.get();
            if (const PdfName* key = nameOf(marker))
                marker = in.findResource(names::Properties, *key);
            hides = !in.markedContentShown(marker);
        }
    }
    in.beginMarkedContent(hides);
    return kStatusDone;
}

std::int32_t opEMC(ContentInterpreter& in) {
    if (in.optionalContent())
        in.endMarkedContent();
    return kStatusDone;
}

std::int32_t opMP(ContentInterpreter&) {
    return kStatusDone;
}

std::int32_t opDP(ContentInterpreter&) {
    return kStatusDone;
}

}  // namespace vistrel
