// The STEP reader's module (io/reader_module.h): OpenCASCADE is loaded with
// it, the first time a STEP file is read.
#include "step/step_reader.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <RWMesh_FaceIterator.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepData_StepModel.hxx>
#include <StepVisual_ColourRgb.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFPrs_DocumentExplorer.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <istream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <tuple>

#include "model/errors.h"

#ifdef MESHARO_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

namespace mesharo {
namespace {

const std::string kCannotRead = "the STEP file cannot be read: ";

[[noreturn]] void refuse(const std::string& reason) { throw FormatReadError(kCannotRead + reason); }

// OpenCASCADE tells what it finds wrong in a file only through its global
// messenger, which by default prints to standard output, where the
// converter may be writing a listing. Its messages go here instead: the
// parser's errors ("ERR ...") are kept while a file is read, as the reason
// to refuse it.
class ErrorCollector : public Message_Printer {
public:
    void start() {
        errors_.clear();
        collecting_ = true;
    }
    std::vector<std::string> stop() {
        collecting_ = false;
        return std::move(errors_);
    }

protected:
    void send(const TCollection_AsciiString& text, const Message_Gravity gravity) const override {
        if (!collecting_) return;
        std::string line(text.ToCString());
        if (gravity >= Message_Fail || line.find("ERR") != std::string::npos) errors_.push_back(std::move(line));
    }

private:
    bool collecting_ = false;
    mutable std::vector<std::string> errors_;
};

// The parser, the translator and the messenger keep global state, so one
// file at a time is parsed and translated; meshing and the shapes run
// alongside other files.
std::mutex& translationLock() {
    static std::mutex lock;
    return lock;
}

ErrorCollector& errorCollector() {
    static const Handle(ErrorCollector) collector = [] {
#ifdef MESHARO_SANITIZE
        // OpenCASCADE makes its translator's parameter table and the XCAF
        // application's driver table here, once per process, and never
        // frees them: LeakSanitizer is not to count these two, and only these.
        __lsan_disable();
#endif
        STEPCAFControl_Controller::Init();
        XCAFApp_Application::GetApplication();
#ifdef MESHARO_SANITIZE
        __lsan_enable();
#endif
        const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
        messenger->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        Handle(ErrorCollector) made = new ErrorCollector();
        messenger->AddPrinter(made);
        return made;
    }();
    return *collector;
}

// The text in memory as the stream the reader wants, without a copy.
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// The parser's messages carry its own decoration ("**** ERR StepFile : ... ****").
std::string plainMessage(std::string text) {
    const auto junk = [](char c) { return c == '*' || std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && junk(text.back())) text.pop_back();
    std::size_t from = 0;
    while (from < text.size() && junk(text[from])) ++from;
    text.erase(0, from);
    if (text.rfind("ERR ", 0) == 0) text.erase(0, 4);
    return text;
}

// A length unit of the file, in millimetres; 0 when not known.
double unitInMillimetres(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, double> units = {
        {"millimetre", 1},
        {"millimeter", 1},
        {"mm", 1},
        {"centimetre", 10},
        {"centimeter", 10},
        {"metre", 1000},
        {"meter", 1000},
        {"m", 1000},
        {"micrometre", 0.001},
        {"micrometer", 0.001},
        {"kilometre", 1'000'000},
        {"kilometer", 1'000'000},
        {"inch", 25.4},
        {"in", 25.4},
        {"foot", 304.8},
        {"ft", 304.8},
        {"mil", 0.0254},
    };
    const auto found = units.find(name);
    return found == units.end() ? 0 : found->second;
}

// A colour as the file writes it, with its name.
struct FileColour {
    double r = 0, g = 0, b = 0;
    std::string name;
};

std::vector<FileColour> fileColours(const Handle(StepData_StepModel) & model) {
    std::vector<FileColour> colours;
    if (model.IsNull()) return colours;
    for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
        const Handle(StepVisual_ColourRgb) rgb = Handle(StepVisual_ColourRgb)::DownCast(model->Value(i));
        if (rgb.IsNull()) continue;
        FileColour colour{rgb->Red(), rgb->Green(), rgb->Blue(), {}};
        if (!rgb->Name().IsNull()) colour.name = rgb->Name()->ToCString();
        colours.push_back(std::move(colour));
    }
    return colours;
}

// OpenCASCADE holds a colour as linear RGB in single precision; the file's
// own numbers (sRGB, as COLOUR_RGB writes them) are the nearest of the
// file's colours, found again through its sRGB conversion. A colour the file
// does not write as COLOUR_RGB (a predefined one: red, ...) keeps that
// conversion.
struct Colour {
    double r = 0.8, g = 0.8, b = 0.8;
    double alpha = 1;
    std::string name;
    friend bool operator<(const Colour& x, const Colour& y) {
        return std::tie(x.r, x.g, x.b, x.alpha) < std::tie(y.r, y.g, y.b, y.alpha);
    }
};

Colour fileForm(const Quantity_ColorRGBA& colour, const std::vector<FileColour>& colours) {
    Colour out;
    colour.GetRGB().Values(out.r, out.g, out.b, Quantity_TOC_sRGB);
    out.alpha = colour.Alpha();
    const FileColour* best = nullptr;
    double nearest =
        2e-3;  // far above what the float and the conversions lose, far below any two colours people tell apart
    for (const FileColour& c : colours) {
        const double d = std::max({std::abs(c.r - out.r), std::abs(c.g - out.g), std::abs(c.b - out.b)});
        if (d < nearest) nearest = d, best = &c;
    }
    if (best != nullptr) {
        out.r = best->r, out.g = best->g, out.b = best->b;
        out.name = best->name;
    }
    return out;
}

std::string labelName(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) return {};
    return TCollection_AsciiString(name->Get(), '_').ToCString();
}

TVec3 vec(const gp_XYZ& p) { return {p.X(), p.Y(), p.Z()}; }

struct Document {
    Handle(TDocStd_Document) doc;
    std::vector<FileColour> colours;
    ~Document() {
        if (doc.IsNull()) return;
        const std::lock_guard<std::mutex> hold(translationLock());
        XCAFApp_Application::GetApplication()->Close(doc);
    }
};

// Parses and translates the text into an XCAF document in the file's length unit.
void translate(std::string_view text, Document& out) {
    const std::lock_guard<std::mutex> hold(translationLock());
    ErrorCollector& collector = errorCollector();
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", out.doc);
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    reader.SetLayerMode(false);
    reader.SetPropsMode(false);
    reader.SetGDTMode(false);
    reader.SetMatMode(false);
    reader.SetViewMode(false);
    ViewBuffer buffer(text);
    std::istream stream(&buffer);
    collector.start();
    IFSelect_ReturnStatus status = IFSelect_RetFail;
    try {
        status = reader.ChangeReader().ReadStream("model.step", stream);
    } catch (const Standard_Failure& failure) {
        collector.stop();
        refuse(failure.GetMessageString());
    }
    std::vector<std::string> errors = collector.stop();
    if (!errors.empty()) refuse(plainMessage(errors.front()));
    if (status != IFSelect_RetDone)
        refuse(status == IFSelect_RetVoid ? "it holds no data" : "it does not parse as STEP");

    const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(reader.ChangeReader().WS()->Model());
    out.colours = fileColours(model);
    // The shapes stay in the file's unit: the document takes it on, so the
    // translation scales by one.
    TColStd_SequenceOfAsciiString lengths, angles, solid_angles;
    reader.ChangeReader().FileUnits(lengths, angles, solid_angles);
    const double unit = lengths.IsEmpty() ? 0 : unitInMillimetres(lengths.First().ToCString());
    XCAFDoc_DocumentTool::SetLengthUnit(out.doc, (unit > 0 ? unit : 1) / 1000);

    collector.start();
    bool transferred = false;
    try {
        transferred = reader.Transfer(out.doc);
    } catch (const Standard_Failure& failure) {
        collector.stop();
        refuse(failure.GetMessageString());
    }
    collector.stop();
    if (!transferred) refuse("it holds no shape");
}

// Every face of the document once, whatever its placements, for the mesh.
TopTools_IndexedMapOfShape uniqueFaces(const Handle(TDocStd_Document) & doc, Bnd_Box& box) {
    const Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence roots;
    tool->GetFreeShapes(roots);
    TopTools_IndexedMapOfShape faces;
    for (Standard_Integer i = 1; i <= roots.Length(); ++i) {
        const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(roots.Value(i));
        if (shape.IsNull()) continue;
        BRepBndLib::Add(shape, box);
        TopTools_IndexedMapOfShape placed;
        TopExp::MapShapes(shape, TopAbs_FACE, placed);
        for (Standard_Integer f = 1; f <= placed.Extent(); ++f) faces.Add(placed.FindKey(f).Located(TopLoc_Location()));
    }
    return faces;
}

std::string limitText(std::int64_t limit) {
    return "its mesh has more than " + std::to_string(limit) + " triangles (--max-triangles N raises the limit)";
}

void mesh(const TopTools_IndexedMapOfShape& faces, const Bnd_Box& box, const StepReadOptions& options) {
    IMeshTools_Parameters parameters;
    parameters.Deflection = options.relativeDeflection * std::sqrt(box.SquareExtent());
    parameters.Angle = options.angularDeflection;
    parameters.Relative = false;
    parameters.InParallel = false;
    const auto total = static_cast<std::uint64_t>(faces.Extent());
    if (options.progress) options.progress(0, total);
    std::int64_t triangles = 0;
    // Face by face, so that progress and Cancel come between faces; an edge
    // that two faces share is divided when the first is meshed, and the
    // second takes that division, so the mesh stays closed.
    for (Standard_Integer f = 1; f <= faces.Extent(); ++f) {
        try {
            BRepMesh_IncrementalMesh mesher(faces.FindKey(f), parameters);
        } catch (const Standard_Failure&) {
            // A face the mesher cannot take is left out, as the viewers of
            // CAD files do; its neighbours are drawn.
        }
        TopLoc_Location where;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(faces.FindKey(f)), where);
        if (!mesh.IsNull()) triangles += mesh->NbTriangles();
        if (triangles > options.maxTriangles) refuse(limitText(options.maxTriangles));
        if (options.progress) options.progress(static_cast<std::uint64_t>(f), total);
    }
}

// The triangle's own normal, in the winding the face's orientation gives;
// for a triangle of no area, the surface's at its first corner.
TVec3 triangleNormal(const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c, const RWMesh_FaceIterator& face,
                     Standard_Integer first) {
    gp_XYZ n = (b - a).Crossed(c - a);
    const double length = n.Modulus();
    if (length > 0 && std::isfinite(length)) return vec(n / length);
    return vec(face.NormalTransformed(first).XYZ());
}

void readShapes(std::string_view text, const StepReadOptions& options, std::vector<MeshShape>& out) {
    Document document;
    translate(text, document);

    Bnd_Box box;
    const TopTools_IndexedMapOfShape faces = uniqueFaces(document.doc, box);
    if (faces.IsEmpty() || box.IsVoid()) refuse("it holds no face");
    mesh(faces, box, options);

    std::vector<MeshShape> shapes;
    std::map<Colour, std::size_t> shape_of;
    std::int64_t triangles = 0;
    for (XCAFPrs_DocumentExplorer node(document.doc, XCAFPrs_DocumentExplorerFlags_OnlyLeafNodes); node.More();
         node.Next()) {
        const XCAFPrs_DocumentNode& leaf = node.Current();
        const std::string product = labelName(leaf.RefLabel);
        for (RWMesh_FaceIterator face(leaf.RefLabel, leaf.Location, true, leaf.Style); face.More(); face.Next()) {
            if (face.IsEmptyMesh()) continue;
            const XCAFPrs_Style& style = face.FaceStyle();
            if (!style.IsVisible()) continue;
            Colour colour;
            if (style.IsSetColorSurf()) colour = fileForm(style.GetColorSurfRGBA(), document.colours);
            auto [at, added] = shape_of.try_emplace(colour, shapes.size());
            if (added) {
                MeshShape& shape = shapes.emplace_back();
                shape.name = colour.name.empty() ? product : colour.name;
                shape.material.diffuse = {colour.r, colour.g, colour.b};
                shape.material.transparency = 1 - colour.alpha;
            }
            MeshShape& shape = shapes[at->second];
            triangles += face.NbTriangles();
            if (triangles > options.maxTriangles) refuse(limitText(options.maxTriangles));
            shape.points.reserve(shape.points.size() + 3 * static_cast<std::size_t>(face.NbTriangles()));
            for (Standard_Integer t = face.ElemLower(); t <= face.ElemUpper(); ++t) {
                Standard_Integer ia = 0, ib = 0, ic = 0;
                face.TriangleOriented(t).Get(ia, ib, ic);
                const gp_XYZ a = face.NodeTransformed(ia).XYZ(), b = face.NodeTransformed(ib).XYZ(),
                             c = face.NodeTransformed(ic).XYZ();
                const TVec3 normal = triangleNormal(a, b, c, face, ia);
                const auto base = static_cast<std::int32_t>(shape.points.size());
                shape.points.insert(shape.points.end(), {vec(a), vec(b), vec(c)});
                shape.normals.insert(shape.normals.end(), {normal, normal, normal});
                shape.triangles.push_back({base, base + 1, base + 2});
            }
        }
    }
    if (triangles == 0) refuse("none of its faces could be meshed");
    out = std::move(shapes);
}

}  // namespace
}  // namespace mesharo

// What step/step_reader.cpp calls, by this name, for ReadStepShapes.
extern "C" void mesharo_read_step_shapes(std::string_view text, const mesharo::StepReadOptions& options,
                                         std::vector<mesharo::MeshShape>& out) {
    // OpenCASCADE's failures are no std::exception: whatever of it fails
    // past the parse (the assembly, a face's triangles) refuses the file.
    try {
        mesharo::readShapes(text, options, out);
    } catch (const Standard_Failure& failure) {
        mesharo::refuse(failure.GetMessageString());
    }
}
