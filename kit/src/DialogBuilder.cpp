/*
 * Builds a control tree from an XML layout file read through SkinResources. Create starts Load at
 * depth zero. Load parses the text, applies a top-level Window element's size, fonts and per-class
 * defaults to the PaintManager, then picks the real root element. CreateTree turns each element
 * into a control by its tag name and applies the class defaults before the element's own
 * attributes. It recurses through AddChildren, where a ChildLayout loads another layout file one
 * depth deeper, so includes stop at kMaxDepth. The finished root is bound to the manager only
 * after the whole tree exists.
 */
#include "kit/DialogBuilder.h"

#include "XmlDocument.h"
#include "common/CodePage.h"
#include "common/Trace.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/ChildLayout.h"
#include "kit/Edit.h"
#include "kit/HorizontalLayout.h"
#include "kit/List.h"
#include "kit/ListContainerElement.h"
#include "kit/PaintManager.h"
#include "kit/Progress.h"
#include "kit/SkinResources.h"
#include "kit/TabLayout.h"
#include "kit/Text.h"
#include "kit/VerticalLayout.h"

namespace kit {

namespace {

// Child layouts that include each other would never end.
constexpr int kMaxDepth = 16;

// Factory used by the kind table; each control type gets one instantiation that fits the table's
// plain function-pointer type.
template <typename T>
std::unique_ptr<Control> Make() {
    return std::make_unique<T>();
}

}  // namespace

// Maps an XML tag name to a new control by a linear, case-sensitive search of the table; an
// unknown name gives null. ListHeader and ListHeaderItem have no classes of their own and are made
// as HorizontalLayout and Label.
std::unique_ptr<Control> CreateControl(std::string_view kind) {
    static const std::pair<std::string_view, std::unique_ptr<Control> (*)()> kKinds[] = {
        {"Control", Make<Control>},
        {"Container", Make<Container>},
        {"VerticalLayout", Make<VerticalLayout>},
        {"HorizontalLayout", Make<HorizontalLayout>},
        {"TabLayout", Make<TabLayout>},
        {"ChildLayout", Make<ChildLayout>},
        {"List", Make<List>},
        {"ListContainerElement", Make<ListContainerElement>},
        {"ListHeader", Make<HorizontalLayout>},
        {"ListHeaderItem", Make<Label>},
        {"Label", Make<Label>},
        {"Text", Make<Text>},
        {"Button", Make<Button>},
        {"Option", Make<Option>},
        {"CheckBox", Make<CheckBox>},
        {"Edit", Make<Edit>},
        {"Progress", Make<Progress>},
    };
    for (const auto& [name, make] : kKinds) {
        if (name == kind) {
            return make();
        }
    }
    return nullptr;
}

std::unique_ptr<Control> DialogBuilder::Create(std::string_view layoutFile, PaintManager& manager) {
    return Load(layoutFile, manager, 0);
}

std::unique_ptr<Control> DialogBuilder::Load(std::string_view layoutFile, PaintManager& manager,
                                             int depth) {
    // A missing file is traced and yields null rather than an empty control.
    auto text = SkinResources::Instance().ReadFile(std::string(layoutFile));
    if (!text) {
        DebugTrace("%s[%d] layout \"%.*s\" is missing\n", __func__, __LINE__,
                   static_cast<int>(layoutFile.size()), layoutFile.data());
        return nullptr;
    }
    auto document = ParseXml(*text);
    if (!document) {
        return nullptr;
    }
    const XmlElement* top = document.get();
    // A Window wrapper holds settings plus the real root. The root is its first child that is
    // neither Font nor Default, so a Window with only those children builds nothing.
    if (document->name == "Window") {
        // Window settings apply only for the outermost file and only while the manager has no root
        // yet. A child layout with its own Window wrapper, or a second dialog built into the same
        // manager, therefore leaves size, fonts and defaults alone.
        if (depth == 0 && manager.GetRoot() == nullptr) {
            ApplyWindowElement(*document, manager);
        }
        top = nullptr;
        for (const auto& child : document->children) {
            if (child->name != "Font" && child->name != "Default") {
                top = child.get();
                break;
            }
        }
        if (top == nullptr) {
            return nullptr;
        }
    }
    // The depth passes unchanged to ordinary children; only ChildLayout files raise it.
    auto root = CreateTree(*top, manager, depth);
    if (root) {
        // Bound with no parent, so the caller either attaches it somewhere or makes it the
        // manager's root.
        root->SetManager(&manager, nullptr);
    }
    return root;
}

void DialogBuilder::ApplyWindowElement(const XmlElement& element, PaintManager& manager) {
    // An unparsable size is ignored, but an unparsable caption or sizebox resets that setting to
    // an empty Rect.
    for (const auto& [name, value] : element.attributes) {
        if (name == "size") {
            if (auto size = ParseSize(value)) {
                manager.SetInitSize(size->cx, size->cy);
            }
        } else if (name == "caption") {
            manager.SetCaptionRect(ParseRect(value).value_or(Rect{}));
        } else if (name == "sizebox") {
            manager.SetSizeBox(ParseRect(value).value_or(Rect{}));
        }
    }
    // Fonts without an id are numbered 0, 1, 2 in order of appearance. An explicit id replaces the
    // number for that font, but the counter still advances, so a Font with id 5 followed by one
    // without an id gives indexes 5 and 1.
    int nextFont = 0;
    for (const auto& child : element.children) {
        if (child->name == "Font") {
            FontSpec font;
            font.family = child->Attribute("name").value_or(font.family);
            // The size defaults to 12 pixels; atoi turns a non-numeric size into 0.
            font.pixelSize =
                std::atoi(std::string(child->Attribute("size").value_or("12")).c_str());
            font.bold = child->Attribute("bold") == "true";
            font.italic = child->Attribute("italic") == "true";
            font.underline = child->Attribute("underline") == "true";
            int index = nextFont++;
            if (auto id = child->Attribute("id")) {
                index = std::atoi(std::string(*id).c_str());
            }
            // Only the exact text true marks the default font; any other spelling counts as false.
            manager.SetFont(index, font, child->Attribute("default") == "true");
        } else if (child->name == "Default") {
            auto name = child->Attribute("name");
            auto value = child->Attribute("value");
            if (name && value) {
                // The class name is stored wide to match the GetClass lookup in CreateTree; the
                // value is kept as raw attribute-list text.
                manager.SetDefaultAttributeList(CodePageToWide(*name, CP_UTF8),
                                                std::string(*value));
            }
        }
    }
}

std::unique_ptr<Control> DialogBuilder::CreateTree(const XmlElement& element, PaintManager& manager,
                                                   int depth) {
    auto control = CreateControl(element.name);
    if (!control) {
        DebugTrace("%s[%d] unknown control kind \"%s\"\n", __func__, __LINE__,
                   element.name.c_str());
        return nullptr;
    }
    // Class defaults go first so attributes written on the element override them.
    if (const std::string* defaults = manager.GetDefaultAttributeList(control->GetClass())) {
        control->ApplyAttributeList(*defaults);
    }
    for (const auto& [name, value] : element.attributes) {
        control->SetAttribute(name, value);
    }
    // Only containers get children; child elements under any other control are ignored.
    if (auto* container = dynamic_cast<Container*>(control.get())) {
        AddChildren(element, *container, manager, depth);
    }
    return control;
}

void DialogBuilder::AddChildren(const XmlElement& element, Container& parent, PaintManager& manager,
                                int depth) {
    // The included layout is added before the element's own children, so it comes first in child
    // order. At the depth limit the include is skipped with a trace, but the inline children still
    // build.
    if (auto* childLayout = dynamic_cast<ChildLayout*>(&parent)) {
        if (depth >= kMaxDepth) {
            DebugTrace("%s[%d] child layouts nest too deep\n", __func__, __LINE__);
        } else if (auto content = Load(childLayout->GetChildLayoutFile(), manager, depth + 1)) {
            parent.Add(std::move(content));
        }
    }
    for (const auto& child : element.children) {
        // A child that fails to build is dropped and its siblings still build.
        auto control = CreateTree(*child, manager, depth);
        if (!control) {
            continue;
        }
        auto* list = dynamic_cast<List*>(&parent);
        // A ListHeader directly inside a List becomes its header, kept apart from the rows. The
        // kind table makes ListHeader a HorizontalLayout, and the cast to Container depends on
        // that.
        if (list != nullptr && child->name == "ListHeader") {
            list->SetHeader(std::unique_ptr<Container>(static_cast<Container*>(control.release())));
        } else {
            parent.Add(std::move(control));
        }
    }
}

}  // namespace kit
