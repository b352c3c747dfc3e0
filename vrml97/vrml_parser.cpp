#include "vrml97/vrml_parser.h"

#include "model/codepage.h"
#include "model/huge_pages.h"
#include "vrml97/gzip_inflate.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace mesharo {
namespace {

// Deeper than any model seen, and shallow enough for the recursive descent to
// stay well inside a thread's stack, also in sanitizer builds.
constexpr int kMaxNesting = 500;

// How many levels of nodes, USE and PROTO instances included, a node may
// stand on: the walk draws no deeper (vrml97/scene_walk.cpp), and a chain
// of prototypes, each instancing the one before, would otherwise stack up
// nodes so deep that even freeing them would run out of stack.
constexpr int kMaxHeight = 1'000;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// One declared field or event of a prototype's interface.
struct ProtoInterfaceField {
    std::string name;
    bool isEvent = false;
    std::shared_ptr<const VrmlValue> defaultValue;  // null for an event
};

struct ProtoDecl {
    std::string name;
    int line = 0;
    bool external = false;
    std::string url;  // EXTERNPROTO: the first URL, for the refusal message
    std::vector<ProtoInterfaceField> interface;
    std::vector<VrmlNodePtr> body;

    const ProtoInterfaceField* find(std::string_view field) const {
        for (const ProtoInterfaceField& f : interface)
            if (f.name == field) return &f;
        return nullptr;
    }
};

using MutableNode = std::shared_ptr<VrmlNode>;

// Interface declarations: the access words of VRML97 and of X3D.
bool isFieldAccess(std::string_view w) {
    return w == "field" || w == "exposedField" || w == "initializeOnly" || w == "inputOutput";
}
bool isEventAccess(std::string_view w) {
    return w == "eventIn" || w == "eventOut" || w == "inputOnly" || w == "outputOnly";
}

std::string describe(const VrmlToken& t) {
    switch (t.kind) {
        case VrmlTokenKind::End:
            return "the end of the file";
        case VrmlTokenKind::Identifier:
            return "'" + std::string(t.text) + "'";
        case VrmlTokenKind::Number:
            return "the number " + std::string(t.text);
        case VrmlTokenKind::String:
            return "a string";
        case VrmlTokenKind::OpenBrace:
            return "'{'";
        case VrmlTokenKind::CloseBrace:
            return "'}'";
        case VrmlTokenKind::OpenBracket:
            return "'['";
        case VrmlTokenKind::CloseBracket:
            return "']'";
    }
    return "?";
}

class Parser {
public:
    Parser(std::string_view text, VrmlHeader header, const VrmlWarningSink& warn, const SceneLimits& limits,
           int64_t numbers_held, const VrmlReadProgress& read_to)
        : lex_(text), x3d_(header == VrmlHeader::X3dClassic), warn_(warn), readTo_(read_to), toldUpTo_(text.data()),
          maxCopies_(limits.maxProtoCopies()), maxHeld_(limits.maxNumbers()), held_(numbers_held),
          heldBefore_(numbers_held) {
        scopes_.emplace_back();
        if (held_ > maxHeld_) tooManyNumbers();
    }

    VrmlScene parseScene() {
        VrmlScene scene;
        parseStatements(scene);
        scene.numbers = held_ - heldBefore_;
        return scene;
    }

private:
    void parseStatements(VrmlScene& scene) {
        while (lex_.peek().kind != VrmlTokenKind::End) {
            if (lex_.peek().kind == VrmlTokenKind::CloseBrace || lex_.peek().kind == VrmlTokenKind::CloseBracket)
                fail("unexpected ", lex_.peek(), " at the top level of the file");
            parseStatement(scene.roots);
        }
    }

    struct Scope {
        std::unordered_map<std::string, VrmlNodePtr> defs;
        std::unordered_map<std::string, std::shared_ptr<const ProtoDecl>> protos;
    };

    // The message is put together here, out of line, so that the frames of
    // the recursive descent stay small: deeply nested files must not run out
    // of stack before the nesting limit says so.
    template <class... Parts>
    [[noreturn, gnu::noinline, gnu::cold]] void fail(const Parts&... parts) const {
        failAt(lex_.line(), parts...);
    }
    [[noreturn, gnu::noinline, gnu::cold]] void notANumber(const VrmlToken& t) const {
        failAt(t.line, "'", t.text, "' is not a number");
    }
    template <class... Parts>
    [[noreturn, gnu::noinline, gnu::cold]] static void failAt(int line, const Parts&... parts) {
        std::string message;
        (append(message, parts), ...);
        throw VrmlError(message, line);
    }
    static void append(std::string& out, std::string_view s) { out += s; }
    static void append(std::string& out, int n) { out += std::to_string(n); }
    static void append(std::string& out, const VrmlToken& t) { out += describe(t); }

    // The message may quote names of the file: UTF-8 whatever the file holds, as VrmlError's.
    void warn(const std::string& message, int line) const {
        if (warn_) warn_(Utf8Text(message), line);
    }
    [[gnu::noinline, gnu::cold]] void warnUnknownUse(const std::string& name, int line) const {
        warn("USE " + name + " names no node defined before it; ignored", line);
    }

    VrmlToken expect(VrmlTokenKind kind, std::string_view what) {
        if (lex_.peek().kind != kind) fail("expected ", what, ", found ", lex_.peek());
        return lex_.next();
    }

    std::string expectName(std::string_view what) { return std::string(expect(VrmlTokenKind::Identifier, what).text); }

    bool peekWord(std::string_view word) const {
        return lex_.peek().kind == VrmlTokenKind::Identifier && lex_.peek().text == word;
    }

    // statement ::= nodeStatement | protoStatement | routeStatement (and, in
    // X3D, the header statements).
    void parseStatement(std::vector<VrmlNodePtr>& out) {
        const VrmlToken& t = lex_.peek();
        if (t.kind == VrmlTokenKind::Identifier) {
            if (t.text == "PROTO") return parseProto();
            if (t.text == "EXTERNPROTO") return parseExternProto();
            if (t.text == "ROUTE") return skipRoute();
            if (x3d_ && skipX3dStatement()) return;
        }
        out.push_back(parseNodeStatement());
    }

    [[gnu::noinline]] bool skipX3dStatement() {
        std::string_view w = lex_.peek().text;
        if (w == "PROFILE" || w == "COMPONENT") {
            lex_.next();
            expectName("a name after " + std::string(w));
        } else if (w == "META") {
            lex_.next();
            expect(VrmlTokenKind::String, "a string after META");
            expect(VrmlTokenKind::String, "a second string after META");
        } else if (w == "UNIT") {
            lex_.next();
            expectName("a unit category");
            expectName("a unit name");
            expect(VrmlTokenKind::Number, "a unit factor");
        } else if (w == "IMPORT" || w == "EXPORT") {
            lex_.next();
            expectName("a name after " + std::string(w));
            if (peekWord("AS")) {
                lex_.next();
                expectName("a name after AS");
            }
        } else {
            return false;
        }
        return true;
    }

    [[gnu::noinline]] void skipRoute() {
        lex_.next();
        expectName("the event a ROUTE starts from");
        if (!peekWord("TO")) fail("expected TO in a ROUTE, found ", lex_.peek());
        lex_.next();
        expectName("the event a ROUTE goes to");
    }

    // nodeStatement ::= node | DEF nodeNameId node | USE nodeNameId
    VrmlNodePtr parseNodeStatement() {
        if (peekWord("USE")) {
            int line = lex_.next().line;
            std::string name = expectName("a node name after USE");
            auto& defs = scopes_.back().defs;
            auto it = defs.find(name);
            if (it == defs.end()) {
                warnUnknownUse(name, line);
                return nullptr;
            }
            return it->second;
        }
        std::string def_name;
        if (peekWord("DEF")) {
            lex_.next();
            def_name = expectName("a node name after DEF");
        }
        MutableNode node = parseNode();
        if (!def_name.empty()) {
            node->defName = def_name;
            scopes_.back().defs[def_name] = node;
        }
        return node;
    }

    const ProtoDecl* findProto(std::string_view name) const {
        std::string key(name);
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
            auto it = s->protos.find(key);
            if (it != s->protos.end()) return it->second.get();
        }
        return nullptr;
    }

    MutableNode parseNode() {
        const VrmlToken& t = lex_.peek();
        if (t.kind != VrmlTokenKind::Identifier) fail("expected a node, found ", t);
        if (t.notANumber) notANumber(t);
        hold(kNodeNumbers);
        auto node = std::make_shared<VrmlNode>();
        node->type = std::string(t.text);
        node->line = t.line;
        lex_.next();
        if (lex_.peek().kind != VrmlTokenKind::OpenBrace)
            fail("expected '{' after the node type ", node->type, ", found ", lex_.peek());
        if (++depth_ > kMaxNesting) fail("nodes nested deeper than ", kMaxNesting, " levels");
        parseNodeBody(*node);
        --depth_;
        settle(*node);
        if (const ProtoDecl* proto = findProto(node->type)) return instantiate(*proto, std::move(node));
        return node;
    }

    void parseNodeBody(VrmlNode& node) {
        expect(VrmlTokenKind::OpenBrace, "'{'");
        for (;;) {
            const VrmlToken& t = lex_.peek();
            if (t.kind == VrmlTokenKind::CloseBrace) break;
            if (t.kind == VrmlTokenKind::End)
                fail("the file ends inside the ", node.type, " node that starts on line ", node.line);
            if (t.kind != VrmlTokenKind::Identifier)
                fail("expected a field name in the ", node.type, " node, found ", t);
            if (t.notANumber) notANumber(t);  // most likely a number gone wrong in a value
            std::string_view word = t.text;
            if (word == "ROUTE") {
                skipRoute();
            } else if (word == "PROTO") {
                parseProto();
            } else if (word == "EXTERNPROTO") {
                parseExternProto();
            } else if (isFieldAccess(word) || isEventAccess(word)) {
                parseScriptDeclaration(node);
            } else {
                std::string name(word);
                lex_.next();
                setField(node, std::move(name), parseFieldValue(node, word));
            }
        }
        lex_.next();
    }

    void setField(VrmlNode& node, std::string name, VrmlValue value) {
        for (VrmlField& f : node.fields) {
            if (f.name == name) {
                f.shared = std::make_shared<const VrmlValue>(std::move(value));  // given twice: the later one holds
                return;
            }
        }
        hold(kFieldNumbers);
        node.fields.push_back(VrmlField{std::move(name), std::move(value)});
    }

    // Script (and X3D shader) nodes declare their own fields and events in
    // their body. A field's value is kept like any other field; events carry
    // no value and are dropped.
    [[gnu::noinline]] void parseScriptDeclaration(VrmlNode& node) {
        bool is_event = isEventAccess(lex_.next().text);
        expectName("a field type");
        std::string name = expectName("a field name");
        if (peekWord("IS")) {
            VrmlValue v = parseIs();
            if (!is_event) setField(node, std::move(name), std::move(v));
            return;
        }
        if (!is_event) setField(node, name, parseFieldValue(node, name));
    }

    [[gnu::noinline]] VrmlValue parseIs() {
        int line = lex_.next().line;
        std::string name = expectName("an interface name after IS");
        if (protoBodies_.empty()) failAt(line, "IS outside a PROTO body");
        const ProtoDecl* proto = protoBodies_.back();
        if (!proto->find(name)) failAt(line, "IS ", name, " names nothing that PROTO ", proto->name, " declares");
        VrmlValue v;
        v.isName = std::move(name);
        v.line = line;
        return v;
    }

    VrmlValue parseFieldValue(const VrmlNode& node, std::string_view field) {
        VrmlValue v;
        v.line = lex_.line();
        const VrmlToken& t = lex_.peek();
        switch (t.kind) {
            case VrmlTokenKind::Number:
                takeHeld(v.numbers, SIZE_MAX, [&](size_t upto) { lex_.takeNumbers(v.numbers, upto); });
                keepHexadecimal(v);
                return v;
            case VrmlTokenKind::String:
                takeString(v);
                return v;
            case VrmlTokenKind::OpenBracket:
                parseListItems(v, node, field);
                return v;
            case VrmlTokenKind::Identifier:
                if (t.text == "IS") return parseIs();
                parseSingleItem(v);
                return v;
            default:
                fail("expected a value for the field ", field, " of the ", node.type, " node, found ", t);
        }
    }

    // After a list: tells the caller how far the text is read, every few
    // megabytes, so that a big file need not stay in memory whole.
    void tellReadTo() {
        constexpr std::ptrdiff_t kEvery = 4 << 20;
        if (!readTo_ || lex_.position() - toldUpTo_ < kEvery) return;
        toldUpTo_ = lex_.position();
        readTo_(toldUpTo_);
    }

    // Counts what the scene holds against the numbers limit, as it is read.
    void hold(int64_t numbers) {
        held_ += numbers;
        if (held_ > maxHeld_) tooManyNumbers();
    }
    // take(upto) adds numbers to list until it holds upto; no further than
    // one past the limit, which is then refused.
    template <class T, class Take>
    void takeHeld(std::vector<T>& list, size_t upto, Take take) {
        const size_t before = list.size();
        const size_t room = static_cast<size_t>(maxHeld_ - held_) + 1;
        take(upto - before > room ? before + room : upto);
        hold(static_cast<int64_t>(list.size() - before));
    }
    void takeString(VrmlValue& v) {
        hold(kStringNumbers + static_cast<int64_t>(lex_.peek().text.size() / 8));
        v.strings.push_back(UnescapeVrmlString(lex_.next().text));
    }
    [[noreturn, gnu::noinline, gnu::cold]] void tooManyNumbers() const {
        failAt(lex_.line(), heldBefore_ > 0 ? "the files read hold more than " : "the file holds more than ",
               std::to_string(maxHeld_), " numbers; the limit is ", std::to_string(kNumbersPerTriangle),
               " for every triangle of the triangle limit, a node counting as ", std::to_string(kNodeNumbers),
               " and a field as ", std::to_string(kFieldNumbers), " (--max-triangles N raises it)");
    }

    // The value keeps the first hexadecimal number of its own, for the field
    // readers: a float field refuses it.
    void keepHexadecimal(VrmlValue& v) {
        const VrmlNumberWord hex = lex_.takeHexadecimal();
        if (hex.text.empty() || !v.hexadecimal.empty()) return;
        v.hexadecimal = std::string(hex.text);
        v.hexadecimalLine = hex.line;
    }

    // TRUE, FALSE, NULL or a node statement.
    void parseSingleItem(VrmlValue& v) {
        std::string_view w = lex_.peek().text;
        if (w == "TRUE" || w == "FALSE") {
            v.bools.push_back(w == "TRUE");
            lex_.next();
        } else if (w == "NULL") {
            hold(kEntryNumbers);
            v.nodes.push_back(nullptr);
            lex_.next();
        } else {
            hold(kEntryNumbers);
            v.nodes.push_back(parseNodeStatement());
        }
    }

    void parseListItems(VrmlValue& v, const VrmlNode& node, std::string_view field) {
        int start_line = lex_.next().line;  // the "["
        for (;;) {
            const VrmlToken& t = lex_.peek();
            switch (t.kind) {
                case VrmlTokenKind::CloseBracket:
                    lex_.next();
                    return;
                case VrmlTokenKind::Number:
                    if (!v.hasNumbers() && keepsIntegers(field) && lex_.currentIsPlainInteger()) {
                        takeFirstRun(v.integers, [&](size_t upto) { lex_.takeIntegers(v.integers, upto); });
                        tellReadTo();
                    } else if (!v.hasNumbers()) {
                        takeFirstRun(v.numbers, [&](size_t upto) { lex_.takeNumbers(v.numbers, upto); });
                        tellReadTo();
                    } else {
                        // Numbers mixed with other items, or an index list with a
                        // number that is no plain integer: all kept as doubles,
                        // grown by doubling.
                        if (!v.integers.empty()) {
                            v.numbers.assign(v.integers.begin(), v.integers.end());
                            std::vector<int32_t>().swap(v.integers);
                        }
                        takeHeld(v.numbers, SIZE_MAX, [&](size_t upto) { lex_.takeNumbers(v.numbers, upto); });
                    }
                    keepHexadecimal(v);
                    break;
                case VrmlTokenKind::String:
                    takeString(v);
                    break;
                case VrmlTokenKind::Identifier:
                    if (t.text == "ROUTE") {
                        skipRoute();  // not in the grammar, but some writers put routes among children
                    } else {
                        parseSingleItem(v);
                    }
                    break;
                case VrmlTokenKind::End:
                    fail("the file ends inside the list of the field ", field, " that starts on line ", start_line);
                default:
                    fail("unexpected ", t, " in the list of the field ", field, " of the ", node.type, " node");
            }
        }
    }

    // The index lists of face and line sets, whose numbers are kept as
    // integers where they are written as plain ones.
    static bool keepsIntegers(std::string_view field) {
        return field == "coordIndex" || field == "normalIndex" || field == "colorIndex" || field == "texCoordIndex" ||
               field == "index";
    }

    // The first run of numbers of a list, which is the whole list but in odd
    // files. It goes straight into the value, placed at once at a size it
    // cannot outgrow, so that a big list is never copied as it grows; only
    // the pages it fills are mapped in, a slice at a time with one call each,
    // before the slice is written: faulting them in page by page costs more
    // than reading the numbers. take(upto) reads numbers until the list
    // holds upto; whatever ends the run is left current, and a number there
    // (one that is no plain integer, or one past a "]" in a comment) goes on
    // in parseListItems.
    template <class T, class Take>
    void takeFirstRun(std::vector<T>& list, Take take) {
        constexpr size_t kSlice = (256 * 1024) / sizeof(T);
        // No more room than the numbers limit leaves (and one to pass it).
        const size_t room = std::min(lex_.numbersBeforeBracket(), static_cast<size_t>(maxHeld_ - held_) + 1);
        if (room * sizeof(T) >= kHugePageWorthy) {
            // A big list fills huge pages: a fresh page costs its fault more
            // than its zeroing, and a huge one is one fault for 512. The room
            // counted ahead is a bound, not the size: only the last huge
            // page the list reaches is filled in part.
            list.reserve(HugePageCapacity(room, sizeof(T)));
            AdviseHugePages(list.data(), HugePageSpan(list.capacity(), sizeof(T)));
        } else {
            list.reserve(room);
        }
        do {
            const size_t upto = std::min(list.size() + kSlice, room);
            PrefaultForWriting(list.data() + list.size(), (upto - list.size()) * sizeof(T));
            takeHeld(list, upto, take);
        } while (list.size() < room && lex_.peek().kind == VrmlTokenKind::Number &&
                 (std::is_same_v<T, double> || lex_.currentIsPlainInteger()));
        // A short run before a far "]" (numbers followed by other items):
        // give back the room it did not need.
        if (list.size() < list.capacity() / 8) list.shrink_to_fit();
    }

    // interfaceDeclaration ::= eventIn fieldType eventInId | eventOut ... |
    //                          field fieldType fieldId fieldValue | exposedField ...
    void parseInterface(ProtoDecl& decl, bool with_values) {
        expect(VrmlTokenKind::OpenBracket, "'[' after the name of PROTO " + decl.name);
        while (lex_.peek().kind != VrmlTokenKind::CloseBracket) {
            const VrmlToken& t = lex_.peek();
            if (t.kind != VrmlTokenKind::Identifier || !(isFieldAccess(t.text) || isEventAccess(t.text)))
                fail("expected field, exposedField, eventIn or eventOut in the interface of PROTO ", decl.name,
                     ", found ", t);
            ProtoInterfaceField f;
            f.isEvent = isEventAccess(lex_.next().text);
            expectName("a field type");
            f.name = expectName("a field name");
            if (!f.isEvent && with_values) {
                VrmlNode owner;
                owner.type = "PROTO " + decl.name;
                f.defaultValue = std::make_shared<const VrmlValue>(parseFieldValue(owner, f.name));
            }
            decl.interface.push_back(std::move(f));
        }
        lex_.next();
    }

    [[gnu::noinline]] void parseProto() {
        auto decl = std::make_shared<ProtoDecl>();
        decl->line = lex_.next().line;
        decl->name = expectName("a name after PROTO");
        parseInterface(*decl, true);
        expect(VrmlTokenKind::OpenBrace, "'{' to open the body of PROTO " + decl->name);
        // The body has names of its own: DEFs outside are not seen inside, and
        // DEFs inside do not leak out.
        scopes_.emplace_back();
        protoBodies_.push_back(decl.get());
        while (lex_.peek().kind != VrmlTokenKind::CloseBrace) {
            if (lex_.peek().kind == VrmlTokenKind::End)
                fail("the file ends inside the body of PROTO ", decl->name, " that starts on line ", decl->line);
            if (lex_.peek().kind != VrmlTokenKind::Identifier)
                fail("unexpected ", lex_.peek(), " in the body of PROTO ", decl->name);
            parseStatement(decl->body);
        }
        lex_.next();
        protoBodies_.pop_back();
        scopes_.pop_back();
        scopes_.back().protos[decl->name] = std::move(decl);
    }

    [[gnu::noinline]] void parseExternProto() {
        auto decl = std::make_shared<ProtoDecl>();
        decl->line = lex_.next().line;
        decl->external = true;
        decl->name = expectName("a name after EXTERNPROTO");
        parseInterface(*decl, false);
        VrmlNode owner;
        owner.type = "EXTERNPROTO " + decl->name;
        VrmlValue urls = parseFieldValue(owner, "url");
        if (!urls.strings.empty()) decl->url = urls.strings.front();
        scopes_.back().protos[decl->name] = std::move(decl);
    }

    using Bindings = std::unordered_map<std::string, std::shared_ptr<const VrmlValue>>;
    using CopyMemo = std::unordered_map<const VrmlNode*, MutableNode>;

    [[gnu::noinline]] MutableNode instantiate(const ProtoDecl& proto, MutableNode instance) {
        instance->protoName = proto.name;
        if (proto.external) {
            instance->refusal = "EXTERNPROTO " + proto.name + " (line " + std::to_string(proto.line) +
                                ") is defined in another file" + (proto.url.empty() ? "" : " (" + proto.url + ")") +
                                ", which the converter does not open";
            return instance;
        }
        if (proto.body.empty() || !proto.body.front()) {
            instance->refusal =
                "PROTO " + proto.name + " (line " + std::to_string(proto.line) + ") has no node in its body";
            return instance;
        }
        Bindings bindings;
        for (const ProtoInterfaceField& f : proto.interface) {
            std::shared_ptr<const VrmlValue> given;
            for (const VrmlField& mine : instance->fields)
                if (mine.name == f.name) given = mine.shared;
            bindings[f.name] = given ? std::move(given) : f.defaultValue;
        }
        for (const VrmlField& f : instance->fields)
            if (!proto.find(f.name))
                warn("PROTO " + proto.name + " declares no field " + f.name + "; its value is ignored", f.value().line);
        CopyMemo memo;
        // The instance's own node is always new: it carries the instance's
        // line, name and prototype. It stands in for the node the text
        // wrote, so only its fields are counted.
        MutableNode copy = copyNode(proto.body.front(), memo, bindings, instance->line, false);
        copy->protoName = proto.name;
        copy->line = instance->line;
        return copy;
    }

    // Once a node's fields are final: whether it takes a value through IS,
    // itself or below it (only inside a prototype body), and how high it
    // stands. Refuses a node higher than any walk draws.
    void settle(VrmlNode& node) const {
        bool binds = false;
        int height = 1;
        for (const VrmlField& f : node.fields) {
            binds = binds || !f.value().isName.empty();
            for (const VrmlNodePtr& child : f.value().nodes) {
                if (!child) continue;
                binds = binds || child->bindsInterface;
                height = std::max(height, child->height + 1);
            }
        }
        node.bindsInterface = binds && !protoBodies_.empty();
        node.height = height;
        if (height > kMaxHeight) tooHigh(node.line);
    }

    [[noreturn, gnu::noinline, gnu::cold]] static void tooHigh(int line) {
        failAt(line, "the scene nests or reuses its nodes too deeply to be drawn");
    }

    // Copies the nodes that bind the interface and shares the rest, values
    // included, so that a prototype instanced in a prototype instanced in a
    // prototype costs no more memory than the text it was written in. What
    // must still be copied is counted, each node, each field of a node copied
    // and each entry of a list of nodes copied because one of them binds:
    // past the limit the file is refused.
    MutableNode copyNode(const VrmlNodePtr& node, CopyMemo& memo, const Bindings& bindings, int instance_line,
                         bool counted = true) {
        auto found = memo.find(node.get());
        if (found != memo.end()) return found->second;
        count((counted ? 1 : 0) + static_cast<int64_t>(node->fields.size()), instance_line);
        auto copy = std::make_shared<VrmlNode>(*node);
        memo.emplace(node.get(), copy);
        for (VrmlField& f : copy->fields) {
            const VrmlValue& value = f.value();
            if (!value.isName.empty()) {
                auto b = bindings.find(value.isName);
                f.shared = b == bindings.end() ? nullptr : b->second;  // an event: no value to carry
                continue;
            }
            const bool binds = std::any_of(value.nodes.begin(), value.nodes.end(),
                                           [](const VrmlNodePtr& child) { return child && child->bindsInterface; });
            if (!binds) continue;  // shared as it is
            count(static_cast<int64_t>(value.nodes.size()), instance_line);
            auto changed = std::make_shared<VrmlValue>(value);
            for (VrmlNodePtr& child : changed->nodes)
                if (child && child->bindsInterface) child = copyNode(child, memo, bindings, instance_line);
            f.shared = std::move(changed);
        }
        std::erase_if(copy->fields, [](const VrmlField& f) { return !f.shared; });
        // Bound to the instance, the copy may still take values through IS
        // when the instance stands in another prototype's body, and the
        // nodes it was given may stand higher than the ones it had.
        settle(*copy);
        return copy;
    }

    void count(int64_t copied, int line) {
        copies_ += copied;
        if (copies_ > maxCopies_) tooManyCopies(line);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void tooManyCopies(int line) const {
        failAt(line, "the PROTO instances of the file copy more than ", std::to_string(maxCopies_),
               " nodes, fields and list entries to bind their fields; the limit is one for every ",
               std::to_string(kTrianglesPerProtoCopy),
               " triangles of the triangle limit (--max-triangles N raises it)");
    }

    VrmlLexer lex_;
    bool x3d_;
    const VrmlWarningSink& warn_;
    const VrmlReadProgress& readTo_;  // told how far the text is read
    const char* toldUpTo_;
    std::vector<Scope> scopes_;
    std::vector<const ProtoDecl*> protoBodies_;
    int depth_ = 0;
    int64_t maxCopies_;
    int64_t copies_ = 0;  // nodes copied for prototype instances so far
    int64_t maxHeld_;     // the numbers limit
    int64_t held_;        // what the scene holds so far, with what the files before it held
    int64_t heldBefore_;
};

std::string_view firstLine(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

VrmlHeader CheckVrmlHeader(std::string_view text) {
    text = WithoutByteOrderMark(text);
    if (text.empty()) throw VrmlError("the file is empty: not a VRML97 file", 1);
    if (IsGzip(text)) throw VrmlError("the file is gzip-compressed: unpack it first (for example with gunzip)", 1);
    std::string_view line = firstLine(text);
    if (startsWith(line, "#VRML V2.0")) return VrmlHeader::Vrml97;
    if (startsWith(line, "#X3D V3.") || startsWith(line, "#X3D V4.")) return VrmlHeader::X3dClassic;
    if (startsWith(line, "#VRML V1.0"))
        throw VrmlError("VRML 1.0 file: only VRML97 files (first line \"#VRML V2.0 utf8\") can be normalised", 1);
    if (startsWith(line, "#Inventor"))
        throw VrmlError("Open Inventor file: only VRML97 files (first line \"#VRML V2.0 utf8\") can be normalised", 1);
    throw VrmlError("not a VRML97 file: the first line is not \"#VRML V2.0 utf8\"", 1);
}

VrmlScene ParseVrml(std::string_view text, const VrmlWarningSink& warn, const SceneLimits& limits, int64_t numbers_held,
                    const VrmlReadProgress& read_to) {
    VrmlHeader header = CheckVrmlHeader(text);
    text = WithoutByteOrderMark(text);
    Parser parser(text, header, warn, limits, numbers_held, read_to);
    return parser.parseScene();
}

}  // namespace mesharo
