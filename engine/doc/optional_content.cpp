/*
 * Decides whether marked content is shown. It reads the catalog's default optional content
 * configuration once, into a set of hidden group numbers, and then checks each marker against that
 * set. A plain group is a lookup in the set. A membership dictionary (/Type /OCMD) goes through
 * membershipVisible, which tries its /VE expression first and falls back to /OCGs under /P.
 * Membership results are cached by object number, and each group or term looked at adds to the
 * caller's terms counter.
 */
#include "engine/doc/optional_content.h"

#include <optional>

#include "engine/constants/name_constants.h"
#include "engine/parser/pdf_ref.h"

namespace vistrel {
namespace {

bool isName(PdfObject* object, const NameConstant& constant) {
    PdfName* name = asName(object);
    return name && constant.equals(name);
}

// The object number a group is known by: that of the reference to it; -1
// for anything that is not a reference.
std::int32_t groupNumber(PdfObject* object) {
    PdfRef* ref = asRef(object);
    return ref ? ref->number() : -1;
}

// The numbers of the references an array holds (a single reference counts
// as an array of one).
template <class F>
void forEachGroup(PdfObject* list, F visit) {
    // A reference that asArray does not read as an array counts as a single group.
    if (asRef(list) && !asArray(list)) {
        visit(groupNumber(list));
        return;
    }
    PdfArray* array = asArray(list);
    if (!array)
        return;
    for (std::int32_t i = 0; i < array->count(); ++i) {
        // Direct entries and null give -1 and are skipped, so [null 3 0 R] visits only 3.
        if (const std::int32_t number = groupNumber(array->at(i)); number >= 0)
            visit(number);
    }
}

// Evaluates a visibility expression: [/And e1 e2 ...], [/Or ...], [/Not e]
// with groups (references) and nested expressions as operands. nullopt for
// an expression that cannot be read.
class Expression {
public:
    Expression(const OptionalContent& content, std::uint64_t& terms)
        : content_(content), terms_(terms) {}

    std::optional<bool> evaluate(PdfObject* term, int depth) {
        // count_ belongs to one reader, so the term limit covers the whole expression, including a
        // subexpression reached again and again through the same reference; terms_ is the caller's
        // running total.
        if (++count_ > OptionalContent::kMaxExpressionTerms ||
            depth > OptionalContent::kMaxExpressionDepth)
            return std::nullopt;
        ++terms_;
        PdfArray* array = asArray(term);
        if (!array) {
            // A group that is not listed, or a reference to anything else,
            // counts as shown.
            const std::int32_t number = groupNumber(term);
            if (number < 0)
                return std::nullopt;
            // groupVisible only knows hidden groups, so an unlisted group reads as shown.
            return content_.groupVisible(number);
        }
        // An operator needs at least one operand, so [/And] is unreadable.
        if (array->count() < 2)
            return std::nullopt;
        PdfObject* op = array->at(0);
        const bool isAnd = isName(op, names::And);
        const bool isOr = isName(op, names::Or);
        if (isName(op, names::Not)) {
            if (array->count() != 2)
                return std::nullopt;
            const std::optional<bool> value = evaluate(array->at(1), depth + 1);
            return value ? std::optional<bool>(!*value) : std::nullopt;
        }
        if (!isAnd && !isOr)
            return std::nullopt;
        // And starts from true and Or from false. Every operand is still evaluated, so one
        // unreadable operand anywhere makes the whole expression nullopt: in [/Or 4 0 R (B)], 4
        // gives true but (B) gives nullopt.
        bool result = isAnd;
        for (std::int32_t i = 1; i < array->count(); ++i) {
            const std::optional<bool> value = evaluate(array->at(i), depth + 1);
            if (!value)
                return std::nullopt;
            result = isAnd ? result && *value : result || *value;
        }
        return result;
    }

private:
    const OptionalContent& content_;
    std::uint64_t& terms_;
    int count_ = 0;
};

}  // namespace

Ref<OptionalContent> OptionalContent::read(PdfDict& catalog) {
    PdfDict* properties = asDict(catalog.get(names::OCProperties));
    if (!properties)
        return nullptr;
    PdfArray* listed = asArray(properties->get(names::OCGs));
    PdfDict* config = asDict(properties->get(names::D));
    if (!config || !listed)
        return nullptr;

    Ref<OptionalContent> content = Ref<OptionalContent>::adopt(new OptionalContent);
    if (!content)
        return nullptr;
    // The groups: the references of /OCGs that resolve to a dictionary.
    std::unordered_set<std::int32_t> groups;
    for (std::int32_t i = 0; i < listed->count(); ++i) {
        const std::int32_t number = groupNumber(listed->at(i));
        // asDict follows the reference, so a listed reference to an object that is not in the file
        // is not a group.
        if (number >= 0 && asDict(listed->at(i)))
            groups.insert(number);
    }
    auto& hidden = content->hidden_;
    // Under /BaseState /OFF the hidden set starts as every group and /ON removes groups; otherwise
    // only listed groups named in /OFF are added.
    if (isName(config->get(names::BaseState), names::OFF)) {
        hidden = groups;
        forEachGroup(config->get(names::ON), [&](std::int32_t number) { hidden.erase(number); });
    } else {
        forEachGroup(config->get(names::OFF), [&](std::int32_t number) {
            if (groups.contains(number))
                hidden.insert(number);
        });
    }
    // With nothing hidden the result is null, and callers show everything without any lookup.
    if (hidden.empty())
        return nullptr;
    return content;
}

bool OptionalContent::visible(PdfObject* marker, std::uint64_t& terms) const {
    PdfDict* dict = asDict(marker);
    if (!dict)
        return true;
    // A direct dictionary gives -1 and is never cached.
    const std::int32_t number = groupNumber(marker);
    if (!isName(dict->get(names::Type), names::OCMD)) {
        ++terms;
        // A plain group, or a dictionary of another kind, is shown unless it is a hidden listed
        // group.
        return number < 0 || groupVisible(number);
    }
    if (number < 0)
        return membershipVisible(*dict, terms);
    // A cached answer adds nothing to terms.
    if (auto known = memberships_.find(number); known != memberships_.end())
        return known->second;
    const bool shown = membershipVisible(*dict, terms);
    memberships_.emplace(number, shown);
    return shown;
}

bool OptionalContent::membershipVisible(PdfDict& membership, std::uint64_t& terms) const {
    if (PdfObject* expression = membership.get(names::VE)) {
        Expression reader(*this, terms);
        if (const std::optional<bool> value = reader.evaluate(expression, 0))
            return *value;
    }
    PdfObject* policy = membership.get(names::P);
    // A missing or unknown /P acts as /AnyOn: all and wantOff are both false.
    const bool all = isName(policy, names::AllOn) || isName(policy, names::AllOff);
    const bool wantOff = isName(policy, names::AnyOff) || isName(policy, names::AllOff);
    std::int32_t counted = 0, matching = 0;
    forEachGroup(membership.get(names::OCGs), [&](std::int32_t number) {
        ++terms;
        ++counted;
        // Example with A off and B on, /AllOff over [3 4]: wantOff is true, only group 3 matches,
        // and 1 of 2 fails the all test, so the content is hidden.
        if (groupVisible(number) != wantOff)
            ++matching;
    });
    // Without groups the dictionary has no effect.
    if (counted == 0)
        return true;
    return all ? matching == counted : matching > 0;
}

}  // namespace vistrel
