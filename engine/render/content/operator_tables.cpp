/*
 * Builds, for each parser state, a lookup from operator keyword to handler out of one list of
 * operators, each tagged with the states that accept it. Five tables and two state maps live in
 * ConstantSlot storage. A registry constructs that storage from a load-time constructor and
 * destroys it from a matching destructor. The tables are page, page without "BT", text, path and
 * inline image. The accessors hand out the slot objects directly, so they are only meaningful
 * while the registry has them built. fillOperatorStateMaps puts the tables into a full map and a
 * reduced one that lacks the text state.
 */
#include "engine/render/content/operator_tables.h"

#include <iterator>

#include "engine/constants/constant_registry.h"
#include "engine/constants/constant_slot.h"
#include "engine/constants/keyword_constants.h"
#include "engine/render/content/operators.h"

namespace vistrel {
namespace {

// The parser states that accept an operator, one bit per state.
enum : unsigned {
    // One bit per state lets an entry name several states. The constructor tests `1u << state`, so
    // each state number must stay below the bit width of unsigned.
    P = 1u << kStatePage,
    T = 1u << kStateText,
    A = 1u << kStatePath,
    I = 1u << kStateInlineImage
};

// `op` points at the registered keyword constant, and entries are told apart by that address, as
// the "BT" check in the constructor does; `states` is a mask of the bits above.
struct OperatorEntry {
    const KeywordConstant* op;
    OperatorHandler handler;
    unsigned states;
};

// The whole vocabulary: 70 operators; page level 40, text object 41, path
// 41, inline image 2. The graphics-state operators and "q"/"Q" met while a
// path is built are carried out there as outside it (writers set the line
// cap after the first moveto, or save and restore around a path's
// segments); the path goes on.
const OperatorEntry kOperators[] = {
    {&keywords::d, opd, P | T | A},
    {&keywords::gs, opgs, P | T | A},
    {&keywords::i, opi, P | T | A},
    {&keywords::j, opj, P | T | A},
    {&keywords::J, opJ, P | T | A},
    {&keywords::M, opM, P | T | A},
    {&keywords::ri, opri, P | T | A},
    {&keywords::w, opw, P | T | A},
    {&keywords::q, opq, P | A},
    {&keywords::Q, opQ, P | A},
    {&keywords::cm, opcm, P},
    {&keywords::g, opg, P | T | A},
    {&keywords::G, opG, P | T | A},
    {&keywords::k, opk, P | T | A},
    {&keywords::K, opK, P | T | A},
    {&keywords::rg, oprg, P | T | A},
    {&keywords::RG, opRG, P | T | A},
    {&keywords::sc, opsc, P | T | A},
    {&keywords::SC, opSC, P | T | A},
    {&keywords::scn, opscn, P | T | A},
    {&keywords::SCN, opSCN, P | T | A},
    {&keywords::cs, opcs, P | T | A},
    {&keywords::CS, opCS, P | T | A},
    {&keywords::BMC, opBMC, P | T},
    {&keywords::BDC, opBDC, P | T},
    {&keywords::EMC, opEMC, P | T},
    {&keywords::MP, opMP, P | T},
    {&keywords::DP, opDP, P | T},
    {&keywords::sh, opsh, P},
    {&keywords::Do, opDo, P},
    {&keywords::PS, opPS, P},
    {&keywords::BI, opBI, P},
    {&keywords::BT, opBT, P},
    {&keywords::c, opc, P | A},
    {&keywords::h, oph, P | A},
    {&keywords::l, opl, P | A},
    {&keywords::m, opm, P | A},
    {&keywords::re, opre, P | A},
    {&keywords::v, opv, P | A},
    {&keywords::y, opy, P | A},
    {&keywords::Tc, opTc, T},
    {&keywords::TL, opTL, T},
    {&keywords::Tr, opTr, T},
    {&keywords::Ts, opTs, T},
    {&keywords::Tw, opTw, T},
    {&keywords::Tz, opTz, T},
    {&keywords::Td, opTd, T},
    {&keywords::TD, opTD, T},
    {&keywords::Tm, opTm, T},
    {&keywords::T_star, opTstar, T},
    {&keywords::Tf, opTf, T},
    {&keywords::Tj, opTj, T},
    {&keywords::TJ, opTJ, T},
    {&keywords::quote, opquote, T},
    {&keywords::dquote, opdquote, T},
    {&keywords::ET, opET, T},
    {&keywords::f, opf, A},
    {&keywords::F, opF, A},
    {&keywords::f_star, opfstar, A},
    {&keywords::n, opn, A},
    {&keywords::s, ops, A},
    {&keywords::S, opS, A},
    {&keywords::b, opb, A},
    {&keywords::b_star, opbstar, A},
    {&keywords::B, opB, A},
    {&keywords::B_star, opBstar, A},
    {&keywords::W, opW, A},
    {&keywords::W_star, opWstar, A},
    {&keywords::ID, opID, I},
    {&keywords::EI, opEI, I},
};

// Storage of the global tables and maps; the registry below constructs them
// in place at load and destroys them at unload.
enum TableIndex {
    kPageTable,
    kReducedPageTable,
    kTextTable,
    kPathTable,
    kInlineImageTable,
    kTableCount
};
ConstantSlot<OperatorTable> tableSlots[kTableCount];
ConstantSlot<OperatorStateMap> fullMapSlot;
ConstantSlot<OperatorStateMap> reducedMapSlot;

void buildTables() {
    tableSlots[kPageTable].construct(kStatePage);
    // Built with `false`, this table leaves out "BT", so a page using it cannot open a text
    // object.
    tableSlots[kReducedPageTable].construct(kStatePage, false);
    tableSlots[kTextTable].construct(kStateText);
    tableSlots[kPathTable].construct(kStatePath);
    tableSlots[kInlineImageTable].construct(kStateInlineImage);
}

void destroyTables() {
    // `i-- > 0` visits kTableCount - 1 down to 0, tearing the tables down in the reverse of the
    // build order.
    for (int i = kTableCount; i-- > 0;)
        tableSlots[i].destroy();
}

void buildMaps() {
    fullMapSlot.construct();
    reducedMapSlot.construct();
}

void destroyMaps() {
    reducedMapSlot.destroy();
    fullMapSlot.destroy();
}

// Built after the engine's constants (the tables are keyed by the operator
// keywords), destroyed before them.
constexpr ConstantGroup kContentGroups[] = {
    {"content-operator tables", buildTables, destroyTables},
    {"operator state maps", buildMaps, destroyMaps},
};

// constinit makes the registry constant-initialised, so it already holds its group list when the
// priority-102 constructor below runs ahead of dynamic initialisers.
constinit ConstantRegistry contentRegistry{kContentGroups, std::size(kContentGroups)};

// GCC runs constructor functions in rising priority and destructor functions in falling priority.
// Anything registered at a lower number is therefore built before these tables and torn down after
// them.
__attribute__((constructor(102))) void buildContentTables() {
    contentRegistry.buildAll();
}
__attribute__((destructor(102))) void destroyContentTables() {
    contentRegistry.destroyAll();
}

}  // namespace

// Walks the whole list once per table. An entry goes in only when its mask has this state's bit,
// and "BT" is skipped when text objects are off. For example, the reduced page table gets the page
// table's 40 entries less one, 39.
OperatorTable::OperatorTable(std::int32_t state, bool withTextObjects) {
    const unsigned bit = 1u << state;
    for (const OperatorEntry& e : kOperators) {
        if (!(e.states & bit))
            continue;
        if (!withTextObjects && e.op == &keywords::BT)
            continue;
        // The table's insert takes a non-const keyword pointer, hence the cast.
        table_.insert(const_cast<KeywordConstant*>(e.op), e.handler);
    }
}

const OperatorTable& pageOperatorTable() {
    // Returns the slot's object as it stands, so it must not be called before the registry builds
    // the tables or after it destroys them.
    return tableSlots[kPageTable].object;
}
const OperatorTable& reducedPageOperatorTable() {
    return tableSlots[kReducedPageTable].object;
}
const OperatorTable& textOperatorTable() {
    return tableSlots[kTextTable].object;
}
const OperatorTable& pathOperatorTable() {
    return tableSlots[kPathTable].object;
}
const OperatorTable& inlineImageOperatorTable() {
    return tableSlots[kInlineImageTable].object;
}

OperatorStateMap& fullOperatorStateMap() {
    return fullMapSlot.object;
}
OperatorStateMap& reducedOperatorStateMap() {
    return reducedMapSlot.object;
}

// Each put replaces any entry already held for its state, so a second call leaves the maps at four
// and three entries.
void fillOperatorStateMaps() {
    OperatorStateMap& full = fullOperatorStateMap();
    full.put(kStatePage, &pageOperatorTable());
    full.put(kStateText, &textOperatorTable());
    full.put(kStatePath, &pathOperatorTable());
    full.put(kStateInlineImage, &inlineImageOperatorTable());
    // No text-state entry here: the reduced page table has no "BT", so no text object can begin
    // while this map is in use.
    OperatorStateMap& reduced = reducedOperatorStateMap();
    reduced.put(kStatePage, &reducedPageOperatorTable());
    reduced.put(kStatePath, &pathOperatorTable());
    reduced.put(kStateInlineImage, &inlineImageOperatorTable());
}

}  // namespace vistrel
