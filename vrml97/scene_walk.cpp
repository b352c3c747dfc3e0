/*
 * Turns a parsed scene into a flat list of shapes placed in world coordinates. CollectShapes walks
 * the scene twice with the same Walker code: first with a counter, which builds no shape and lets
 * the limits be checked, then without one, which makes the faces. On the way down the walk
 * multiplies the transforms together and keeps a stack of group names for the shapes below. An
 * Inline gets a nested Walker that takes over the names, the visit count and the counter, so
 * limits hold across files.
 */
#include "vrml97/scene_walk.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "vrml97/affine.h"
#include "vrml97/diagnostics.h"
#include "vrml97/face_sets.h"
#include "vrml97/material_range.h"
#include "vrml97/primitives.h"
#include "vrml97/scene_budget.h"
#include "vrml97/vrml_fields.h"
#include "vrml97/vrml_lexer.h"

namespace mesharo {
namespace {

// A file that USEs groups of groups of groups can ask for more shapes than
// any model has; the walk stops there instead of filling the memory.
constexpr long kMaxVisits = 20'000'000;
// Bounds the recursion of walk, and with it the call stack. Roots are at depth 0, so a node at
// depth 1,000 is still walked and one at 1,001 throws.
constexpr int kMaxDepth = 1'000;

bool isIn(std::string_view type, std::initializer_list<std::string_view> set) {
    for (std::string_view s : set)
        if (s == type) return true;
    return false;
}

// Geometry that a viewer draws but the layout cannot take as faces.
bool isOtherGeometry(std::string_view type) {
    return isIn(type, {"Text",
                       "IndexedLineSet",
                       "PointSet",
                       "LineSet",
                       "Arc2D",
                       "ArcClose2D",
                       "Circle2D",
                       "Disk2D",
                       "Polyline2D",
                       "Polypoint2D",
                       "Rectangle2D",
                       "TriangleSet2D",
                       "IndexedQuadSet",
                       "QuadSet",
                       "TriangleFanSet",
                       "TriangleStripSet",
                       "IndexedTriangleFanSet",
                       "IndexedTriangleStripSet",
                       "NurbsPatchSurface",
                       "NurbsTrimmedSurface",
                       "NurbsCurve",
                       "GeoElevationGrid"});
}

// Expects a type that isOtherGeometry takes. Whatever is neither text nor in the list of lines and
// points gets the last reason, Disk2D and QuadSet for example.
std::string whySkipped(std::string_view type) {
    if (type == "Text") return "the converter has no fonts to draw text with";
    if (isIn(type,
             {"IndexedLineSet", "PointSet", "LineSet", "NurbsCurve", "Polyline2D", "Polypoint2D", "Arc2D", "Circle2D"}))
        return "lines and points have no faces to write";
    return "the converter does not turn them into triangles";
}

// Nodes that draw nothing by themselves.
bool drawsNothing(std::string_view type) {
    // These are passed over without a note, and nothing inside them is walked. A type missing from
    // this list and from the tests before it in group is reported as unknown instead.
    return isIn(type, {"Appearance",
                       "AudioClip",
                       "Background",
                       "Color",
                       "ColorRGBA",
                       "ColorInterpolator",
                       "Coordinate",
                       "CoordinateDouble",
                       "CoordinateInterpolator",
                       "CylinderSensor",
                       "DirectionalLight",
                       "Fog",
                       "FontStyle",
                       "ImageTexture",
                       "Material",
                       "MovieTexture",
                       "NavigationInfo",
                       "Normal",
                       "NormalInterpolator",
                       "OrientationInterpolator",
                       "PixelTexture",
                       "PlaneSensor",
                       "PointLight",
                       "PositionInterpolator",
                       "ProximitySensor",
                       "ScalarInterpolator",
                       "Script",
                       "Sound",
                       "SphereSensor",
                       "SpotLight",
                       "TextureCoordinate",
                       "TextureTransform",
                       "TimeSensor",
                       "TouchSensor",
                       "Viewpoint",
                       "VisibilitySensor",
                       "WorldInfo",
                       "OrthoViewpoint",
                       "TextureBackground",
                       "MetadataBoolean",
                       "MetadataDouble",
                       "MetadataFloat",
                       "MetadataInteger",
                       "MetadataSet",
                       "MetadataString",
                       "BooleanFilter",
                       "BooleanSequencer",
                       "BooleanToggle",
                       "BooleanTrigger",
                       "IntegerSequencer",
                       "IntegerTrigger",
                       "TimeTrigger",
                       "KeySensor",
                       "StringSensor",
                       "LoadSensor",
                       "ComposedShader",
                       "ShaderPart",
                       "PackagedShader",
                       "ProgramShader",
                       "TwoSidedMaterial",
                       "ViewpointGroup",
                       "DISEntityManager"});
}

// One Walker serves one pass over one file. It owns none of what its constructor takes, so the
// diagnostics, the counter and the inline source must outlive it.
class Walker {
public:
    // With a counter the walk only counts: it makes no shape, and goes into
    // each node once. Inline nodes are read from `inlines` in both passes.
    Walker(Diagnostics& diag, SceneCounter* counter, InlineSource* inlines)
        : diag_(diag), counter_(counter), inlines_(inlines) {}

    // Stays empty in the counting pass.
    std::vector<MeshShape> shapes;
    std::vector<const VrmlNode*> outsideShape;  // the counting pass's: geometry met outside a Shape

    // After the counting pass: whether some Shape has node as its geometry.
    bool isShapeGeometry(const VrmlNode* node) const { return geometryTriangles_.contains(node); }

    // Visits one node and what lies below it. Take a group of two reused 25 levels deep: the
    // counting pass makes 1 + 2 * 25 = 51 calls, because the second meeting at each level returns
    // early, while drawing would reach the bottom node 2^25 times. That is why the count has to
    // come first.
    void walk(const VrmlNode& node, const Affine& to_world, int depth) {
        if (depth > kMaxDepth || ++visits_ > kMaxVisits) tooDeep(node);
        // An instance that could not be expanded fails the scene only when the walk reaches it;
        // one under a Switch choice that is not taken does no harm.
        if (!node.refusal.empty()) refuse(node);
        if (counter_ && counter_->countedBefore(node)) return;
        const std::string& type = node.type;
        if (type == "Shape") {
            shape(node, to_world);
        } else {
            // A Shape's own name is not pushed here, since shape ranks it separately from the
            // names of the groups above.
            bool named = !node.defName.empty();
            if (named) names_.push_back(node.defName);
            group(node, to_world, depth);
            if (named) names_.pop_back();
        }
        // Reached only when countedBefore returned false, which keeps the counter's stack in step
        // with the recursion.
        if (counter_) counter_->done(node);
    }

private:
    // Kept out of line, like the other noinline helpers here, so that their temporaries do not
    // enlarge the stack frames of walk and group, which repeat at every level of nesting.
    [[noreturn, gnu::noinline, gnu::cold]] static void tooDeep(const VrmlNode& node) {
        throw VrmlError("the scene nests or reuses its nodes too deeply to be drawn", node.line);
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void refuse(const VrmlNode& node) {
        throw VrmlError("cannot expand this " + node.protoName + " instance: " + node.refusal, node.line);
    }

    // A Transform without these fields gets no translation, a scale of 1 and its center at the
    // origin.
    [[gnu::noinline]] static Affine placement(const VrmlNode& node) {
        double rotation[4], scale_orientation[4];
        SfRotation(node, "rotation", rotation);
        SfRotation(node, "scaleOrientation", scale_orientation);
        return Affine::FromTransform(SfVec3(node, "translation", {0, 0, 0}), rotation, SfVec3(node, "scale", {1, 1, 1}),
                                     scale_orientation, SfVec3(node, "center", {0, 0, 0}));
    }

    void children(const std::vector<const VrmlNode*>& nodes, const Affine& to_world, int depth) {
        for (const VrmlNode* child : nodes) walk(*child, to_world, depth + 1);
    }

    void group(const VrmlNode& node, const Affine& to_world, int depth) {
        const std::string& type = node.type;
        if (type == "Transform" || type == "CADPart") {
            // The node's own matrix goes on the right, so points pass through it before the
            // transforms of the nodes above.
            children(MfNode(node, "children"), to_world * placement(node), depth);
        } else if (isIn(type,
                        {"Group", "Anchor", "Billboard", "Collision", "StaticGroup", "CADAssembly", "CADLayer"})) {
            children(MfNode(node, "children"), to_world, depth);
        } else if (type == "Switch") {
            // VRML97 names the list "choice", X3D "children".
            auto choices = MfNode(node, node.field("choice") ? "choice" : "children");
            // With three choices, 0 to 2 draw one of them; 3, or the default of -1, draws nothing.
            int32_t which = SfInt32(node, "whichChoice", -1);
            if (which >= 0 && static_cast<size_t>(which) < choices.size())
                walk(*choices[static_cast<size_t>(which)], to_world, depth + 1);
        } else if (type == "LOD") {
            auto levels = MfNode(node, node.field("level") ? "level" : "children");
            // There is no viewer distance to choose by, so the first level is taken, which VRML97
            // makes the most detailed one.
            if (!levels.empty()) walk(*levels.front(), to_world, depth + 1);
        } else if (type == "CADFace") {
            if (const VrmlNode* s = SfNode(node, "shape")) walk(*s, to_world, depth + 1);
        } else if (type == "Inline") {
            inlined(node, to_world, depth);
        } else if (isOtherGeometry(type) || IsFaceSetType(type) || IsPrimitiveType(type)) {
            // Not valid VRML97, but some exporters write it (robot models put
            // geometry straight among the children). Told after the count,
            // unless a Shape draws the node through USE.
            if (counter_) outsideShape.push_back(&node);
        } else if (drawsNothing(type)) {
            // nothing to draw here
        } else {
            noteUnknown(node);
        }
    }

    // Handles one Shape in either pass. Without a geometry it draws nothing and adds no shape to
    // the count, only the visit already made.
    [[gnu::noinline]] void shape(const VrmlNode& node, const Affine& to_world) {
        const VrmlNode* geometry = SfNode(node, "geometry");
        if (!geometry) return;
        // The geometry is read straight from its field and does not pass through walk, so its
        // refusal has to be tested here too.
        if (!geometry->refusal.empty()) refuse(*geometry);
        if (counter_) return count(node, *geometry);
        // Owns the face set made from a primitive. geometry then points into it, so it has to live
        // until AppendFaceSet has returned.
        VrmlNodePtr as_faces;
        if (IsPrimitiveType(geometry->type)) {
            as_faces = PrimitiveAsFaceSet(*geometry);
            geometry = as_faces.get();
        } else if (!IsFaceSetType(geometry->type)) {
            if (isOtherGeometry(geometry->type))
                diag_.note(geometry->type + " nodes are skipped: " + whySkipped(geometry->type), geometry->line);
            else
                diag_.note("geometry node type " + geometry->type + " is unknown and skipped", geometry->line);
            return;
        }

        // Holds what the shapes made from this geometry have in common: line, material and names.
        MeshShape base;
        base.line = node.line;
        const VrmlNode* appearance = SfNode(node, "appearance");
        const VrmlNode* material = appearance ? SfNode(*appearance, "material") : nullptr;
        if (appearance) base.appearanceName = appearance->defName;
        if (material) base.material = ReadMaterial(*material, diag_);
        // The first name that is not empty wins: appearance, material, Shape, nearest named group,
        // geometry. With an unnamed appearance, a material named Red and a Shape named Lid, the
        // result is Red. Null stands for a node that is absent.
        for (const std::string* name : std::initializer_list<const std::string*>{
                 appearance ? &appearance->defName : nullptr, material ? &material->defName : nullptr, &node.defName,
                 names_.empty() ? nullptr : &names_.back(), &geometry->defName}) {
            if (name && !name->empty()) {
                base.name = *name;
                break;
            }
        }
        AppendFaceSet(*geometry, to_world, base, shapes, diag_);
    }

    // The counting pass: one shape of the triangles its geometry gives. A
    // geometry shared by many shapes is read once.
    [[gnu::noinline]] void count(const VrmlNode& node, const VrmlNode& geometry) {
        const bool primitive = IsPrimitiveType(geometry.type);
        // The entry is made before the type is tested, because isShapeGeometry asks only whether
        // the key exists. A Text node that a Shape uses is thus known as well, though it adds no
        // shape. Its -1 is never read: the types that get past the next line have it replaced
        // before use.
        auto [known, fresh] = geometryTriangles_.try_emplace(&geometry, std::pair{-1.0, 0.0});
        if (!primitive && !IsFaceSetType(geometry.type)) return;
        if (fresh) {
            known->second.first = primitive ? PrimitiveTriangleCount(geometry) : FaceSetTriangleCount(geometry);
            // A primitive's points are made for its triangles; a face set
            // reads its whole list each time it is drawn.
            const VrmlNode* coord = primitive ? nullptr : SfNode(geometry, "coord");
            // Three numbers make a point, so 12 numbers count as 4 points, and an incomplete last
            // point is dropped by the division. A face set without a coord node counts 0.
            known->second.second = coord ? static_cast<double>(MfKeptNumbers(*coord, "point", 3).size() / 3) : 0;
        }
        // Called for every Shape, also when the geometry was known already, since each Shape that
        // uses it makes its own faces.
        counter_->shape(known->second.first, known->second.second, node.line);
    }

    // The inlined scene is walked by a walker of its own, whose notes name the
    // inlined file and its line and are told here at the Inline's line.
    [[gnu::noinline]] void inlined(const VrmlNode& node, const Affine& to_world, int depth) {
        if (!inlines_)
            return note("Inline nodes are skipped: the converter does not open the files they name", node.line);
        // Each enter that yields a scene is matched by one leave, on the normal path and on the
        // error path below. When there is no scene, the function returns without calling leave.
        InlineSource::Scene inner = inlines_->enter(node);
        if (!inner.refusal.empty()) diag_.note(inner.refusal, node.line);
        if (!inner.scene) return;
        // Gives "part.wrl:12: message" for a file labelled part.wrl, and leaves the line out when
        // it is 0 or less.
        const auto where = [&inner](const std::string& message, int line) {
            return inner.label + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message;
        };
        Diagnostics inner_diag(
            [&](const std::string& message, int line) { diag_.note(where(message, line), node.line); });
        for (const auto& [message, line] : inner.warnings) inner_diag.note(message, line);
        // Sharing the counter makes the inlined shapes count against the same limits as the rest
        // of the scene.
        Walker walker(inner_diag, counter_, inlines_);
        // Lets a shape in the inlined file take its name from a group around the Inline.
        walker.names_ = names_;
        // The visits go in here and come back after the walk, so kMaxVisits bounds the whole pass:
        // 5 visits before and 7 inside leave 12. The depth runs on in the same way.
        walker.visits_ = visits_;
        try {
            for (const VrmlNodePtr& root : inner.scene->roots)
                if (root) walker.walk(*root, to_world, depth + 1);
        } catch (const VrmlError& error) {
            inlines_->leave();
            // Each level of inlining puts its own label in front, as in "a.wrl:3: b.wrl:7:
            // message", and the error ends up at the line of the outermost Inline.
            throw VrmlError(where(error.what(), error.line()), node.line);
        }
        inlines_->leave();
        // Flushed while inner and node, which its sink refers to, are still there.
        inner_diag.flush();
        visits_ = walker.visits_;
        for (MeshShape& s : walker.shapes) {
            s.line = node.line;  // what the layout writer reports is found at the Inline
            shapes.push_back(std::move(s));
        }
    }

    [[gnu::noinline, gnu::cold]] void note(const char* message, int line) { diag_.note(message, line); }
    [[gnu::noinline, gnu::cold]] void noteUnknown(const VrmlNode& node) {
        diag_.note("node type " + node.type + " is unknown and skipped, with everything in it", node.line);
    }

    Diagnostics& diag_;
    // Null in the drawing pass; this is what tells the two passes apart.
    SceneCounter* counter_;
    InlineSource* inlines_;
    // The counting pass's: the triangles of each geometry and the points it is drawn from.
    std::unordered_map<const VrmlNode*, std::pair<double, double>> geometryTriangles_;
    std::vector<std::string> names_;  // DEF names of the grouping nodes above, the nearest last
    long visits_ = 0;
};

}  // namespace

// Returns the shapes in the order the walk meets them, or throws VrmlError when a limit is passed
// or a node cannot be expanded. Null roots are passed over in both passes.
std::vector<MeshShape> CollectShapes(const VrmlScene& scene, const VrmlWarningSink& warn, const SceneLimits& limits,
                                     InlineSource* inlines) {
    Affine identity;
    Diagnostics diag(warn);
    {
        // Count first: nothing is built for a scene past the limits.
        Diagnostics silent({});
        // The counting pass reports to a sink that drops everything; otherwise each note on an
        // Inline would be told twice.
        SceneCounter counter(limits);
        Walker counting(silent, &counter, inlines);
        for (const VrmlNodePtr& root : scene.roots)
            if (root) counting.walk(*root, identity, 0);
        counter.check();
        // Only now is it known which geometry the Shapes use, since a Shape may come later in the
        // file than the stray node it reuses.
        for (const VrmlNode* node : counting.outsideShape)
            if (!counting.isShapeGeometry(node))
                diag.note(node->type +
                              " nodes outside a Shape are skipped: VRML97 draws geometry only as the "
                              "geometry of a Shape",
                          node->line);
    }
    Walker walker(diag, nullptr, inlines);
    for (const VrmlNodePtr& root : scene.roots)
        if (root) walker.walk(*root, identity, 0);
    // Triangles are summed rather than shapes, so shapes without any faces also lead to the note.
    // It is a note and no error: the caller still gets the list, which may be empty.
    size_t triangles = 0;
    for (const MeshShape& shape : walker.shapes) triangles += shape.triangles.size();
    if (triangles == 0) diag.note("the file gives no triangles: nothing in it is drawn as faces", 0);
    diag.flush();
    // The move has to be spelled out, because a member of a local object is not moved by a plain
    // return.
    return std::move(walker.shapes);
}

}  // namespace mesharo
