// ATK objects over the mirror.
#include "a11y/atk/atk_objects.h"

#include <cstring>
#include <string>

namespace a11y {

namespace {

// The objects that exist; one toolkit at a time. Objects the bridge still
// holds after their item went (or after the toolkit closed) answer as
// defunct.
AtkObjects* g_objects = nullptr;

// The instance behind every object here. `parent` must stay first, because AtkObject pointers are
// cast straight to HwNode. `app` marks the application object, whose id 0 stands for no item;
// `defunct` is set once the object is given up, though others may still hold references to it.
struct HwNode {
  AtkObject parent;
  AccessId id;
  gboolean app;
  gboolean defunct;
};
struct HwNodeClass {
  AtkObjectClass parent;
};

// Looks the item up afresh on each call, so an object never shows an old frame. The pointer
// belongs to the mirror and must not be kept across a change to it. A non-null result also proves
// that g_objects is set, which is why callers use g_objects unchecked after testing the item.
const AccessItem* itemOf(AtkObject* obj) {
  const HwNode* node = reinterpret_cast<HwNode*>(obj);
  if (node->defunct || node->app || g_objects == nullptr) return nullptr;
  return g_objects->host()->mirror().find(node->id);
}

// --- the base: AtkObject ---------------------------------------------------

const gchar* nodeName(AtkObject* obj) {
  HwNode* node = reinterpret_cast<HwNode*>(obj);
  // Host::appName() returns a copy that would die with this call, so the pointer comes from the
  // string AtkObjects keeps.
  if (node->app && g_objects != nullptr) return g_objects->appName().c_str();
  const AccessItem* item = itemOf(obj);
  return item != nullptr ? item->Name.c_str() : "";
}

const gchar* nodeDescription(AtkObject* obj) {
  const AccessItem* item = itemOf(obj);
  return item != nullptr ? item->Description.c_str() : "";
}

// An item whose Parent is 0 gets the application object, since of(0) is the root. The result is
// borrowed, unlike the one from nodeRefChild().
AtkObject* nodeParent(AtkObject* obj) {
  HwNode* node = reinterpret_cast<HwNode*>(obj);
  if (node->app || g_objects == nullptr) return nullptr;
  const AccessItem* item = itemOf(obj);
  return item != nullptr ? g_objects->of(item->Parent) : nullptr;
}

// The mirror files the application's children under id 0. For other nodes the item is checked
// first, so children() is not asked about an id that has gone. Null means no list at all, which
// callers answer like an empty one.
const std::vector<AccessId>* childrenOf(AtkObject* obj) {
  HwNode* node = reinterpret_cast<HwNode*>(obj);
  if (node->defunct || g_objects == nullptr) return nullptr;
  if (!node->app && itemOf(obj) == nullptr) return nullptr;
  return &g_objects->host()->mirror().children(node->app ? 0 : node->id);
}

gint nodeChildCount(AtkObject* obj) {
  const std::vector<AccessId>* kids = childrenOf(obj);
  return kids != nullptr ? static_cast<gint>(kids->size()) : 0;
}

AtkObject* nodeRefChild(AtkObject* obj, gint i) {
  const std::vector<AccessId>* kids = childrenOf(obj);
  // The index comes from outside and may be older than the current tree: with three children only
  // 0 to 2 pass.
  if (kids == nullptr || i < 0 || static_cast<std::size_t>(i) >= kids->size()) return nullptr;
  AtkObject* child = g_objects->of((*kids)[static_cast<std::size_t>(i)]);
  // The caller gets a reference of its own to release; the one held in objects_ stays where it is.
  return child != nullptr ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
}

gint nodeIndexInParent(AtkObject* obj) {
  HwNode* node = reinterpret_cast<HwNode*>(obj);
  if (node->app || itemOf(obj) == nullptr) return -1;
  return g_objects->host()->mirror().indexOf(node->id);
}

AtkRole roleOf(ui::AccessRole role) {
  switch (role) {
    case ui::AccessRole::Frame: return ATK_ROLE_FRAME;
    case ui::AccessRole::Panel: return ATK_ROLE_PANEL;
    case ui::AccessRole::Label: return ATK_ROLE_LABEL;
    case ui::AccessRole::Text: return ATK_ROLE_TEXT;
    case ui::AccessRole::Entry: return ATK_ROLE_ENTRY;
    case ui::AccessRole::Button: return ATK_ROLE_PUSH_BUTTON;
    case ui::AccessRole::Toggle: return ATK_ROLE_TOGGLE_BUTTON;
    case ui::AccessRole::Progress: return ATK_ROLE_PROGRESS_BAR;
    case ui::AccessRole::Notice: return ATK_ROLE_NOTIFICATION;
  }
  return ATK_ROLE_UNKNOWN;
}

AtkRole nodeRole(AtkObject* obj) {
  HwNode* node = reinterpret_cast<HwNode*>(obj);
  if (node->app) return ATK_ROLE_APPLICATION;
  const AccessItem* item = itemOf(obj);
  return item != nullptr ? roleOf(item->Role) : ATK_ROLE_UNKNOWN;
}

AtkStateSet* nodeStates(AtkObject* obj) {
  AtkStateSet* set = atk_state_set_new();
  HwNode* node = reinterpret_cast<HwNode*>(obj);
  if (node->app) return set;
  const AccessItem* item = itemOf(obj);
  if (item == nullptr) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const Mirror& m = g_objects->host()->mirror();
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  if (item->Showing) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (item->Focusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (m.focused() == item->Id) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  switch (item->Role) {
    case ui::AccessRole::Frame:
      atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
      if (m.active()) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
      break;
    case ui::AccessRole::Entry:
      atk_state_set_add_state(set, ATK_STATE_EDITABLE);
      atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
      break;
    case ui::AccessRole::Text:
      atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
      atk_state_set_add_state(set, ATK_STATE_READ_ONLY);
      break;
    case ui::AccessRole::Toggle:
      atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
      if (item->Checked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
      break;
    default:
      break;
  }
  return set;
}

// The language of every text, as a locale ("pt"); the window speaks one
// language at a time.
const std::string& languageOf(AtkObject* obj) {
  static const std::string none;
  if (g_objects == nullptr) return none;
  const AccessItem* item = itemOf(obj);
  if (item != nullptr && !item->Lang.empty()) return item->Lang;
  return g_objects->host()->mirror().lang();
}

const gchar* nodeLocale(AtkObject* obj) { return languageOf(obj).c_str(); }

// Builds the caption link from both ends: LABELLED_BY straight from the item's own field,
// LABEL_FOR by searching for items that name this one. An object without an item gets an empty
// set.
AtkRelationSet* nodeRelations(AtkObject* obj) {
  AtkRelationSet* set = atk_relation_set_new();
  const AccessItem* item = itemOf(obj);
  if (item != nullptr && item->LabelledBy != 0) {
    // A relation holds objects, not ids, so of() may have to make the label's object here.
    if (AtkObject* label = g_objects->of(item->LabelledBy)) {
      AtkRelation* rel = atk_relation_new(&label, 1, ATK_RELATION_LABELLED_BY);
      atk_relation_set_add(set, rel);
      // The set took its own reference, so the one from atk_relation_new is dropped.
      g_object_unref(rel);
    }
  }
  // The caption names what it labels.
  if (item != nullptr && item->Role == ui::AccessRole::Label) {
    const Mirror& m = g_objects->host()->mirror();
    // The link is read from the labelled item, so a label finds its targets by walking the
    // children of its own parent.
    for (AccessId sibling : m.children(item->Parent)) {
      const AccessItem* other = m.find(sibling);
      if (other == nullptr || other->LabelledBy != item->Id) continue;
      if (AtkObject* target = g_objects->of(sibling)) {
        AtkRelation* rel = atk_relation_new(&target, 1, ATK_RELATION_LABEL_FOR);
        atk_relation_set_add(set, rel);
        g_object_unref(rel);
      }
    }
  }
  return set;
}

// --- Component ---------------------------------------------------------

void componentExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  *x = *y = *w = *h = 0;
  const AccessItem* item = itemOf(ATK_OBJECT(c));
  if (item == nullptr) return;
  // Item rectangles are in window coordinates. For an item at X 30 in a parent at X 10, with the
  // window at screen X 100, the answers are 130 for the screen, 20 for the parent and 30 for the
  // window. An object without an item keeps the zeros set above.
  int ox = 0, oy = 0;
  if (type == ATK_XY_SCREEN) g_objects->host()->origin(&ox, &oy);
  float px = 0, py = 0;
  if (type == ATK_XY_PARENT) {
    if (const AccessItem* parent = g_objects->host()->mirror().find(item->Parent)) {
      px = parent->X;
      py = parent->Y;
    }
  }
  *x = ox + static_cast<gint>(item->X - px);
  *y = oy + static_cast<gint>(item->Y - py);
  *w = static_cast<gint>(item->W);
  *h = static_cast<gint>(item->H);
}

// Only queues the wish. TRUE means it was passed on, not that focus has moved: the FOCUSED state
// follows once the mirror says so.
gboolean componentGrabFocus(AtkComponent* c) {
  const AccessItem* item = itemOf(ATK_OBJECT(c));
  if (item == nullptr) return FALSE;
  g_objects->host()->request({ui::AccessAction::Focus, item->Id, {}});
  return TRUE;
}

void componentInit(gpointer g, gpointer) {
  auto* iface = static_cast<AtkComponentIface*>(g);
  iface->get_extents = componentExtents;
  iface->grab_focus = componentGrabFocus;
}

// AtkWindow brings signals and no functions to fill in; AtkObjects::send() emits them by name.
void windowInit(gpointer, gpointer) {}

// --- Text ------------------------------------------------------------------

const std::string* textOf(AtkText* t) {
  // Null means the item is gone, which differs from an empty text. The pointer leads into the
  // mirror, so finish reading before anything calls noteText().
  const AccessItem* item = itemOf(ATK_OBJECT(t));
  return item != nullptr ? &item->Text : nullptr;
}

// ATK counts characters while the strings hold UTF-8 bytes: "né" is 2 characters in 3 bytes.
// Offsets and lengths given to ATK go through this, not size().
glong charCount(const std::string& s) { return g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())); }

// Characters [start, end) of s; end -1 is the end of the text.
gchar* slice(const std::string& s, gint start, gint end) {
  // The order of the clamps matters: end is brought into the text first, then start is held
  // between 0 and end, so g_utf8_substring never sees a reversed or overlong range. On "hello",
  // (1, -1) gives "ello", (3, 99) gives "lo" and (4, 2) gives "". The caller frees the result.
  const glong n = charCount(s);
  if (end < 0 || end > n) end = static_cast<gint>(n);
  if (start < 0) start = 0;
  if (start > end) start = end;
  return g_utf8_substring(s.c_str(), start, end);
}

gchar* textGet(AtkText* t, gint start, gint end) {
  const std::string* s = textOf(t);
  // Even without an item the answer is an allocated string, because the caller frees whatever it
  // gets.
  return s != nullptr ? slice(*s, start, end) : g_strdup("");
}

gint textCount(AtkText* t) {
  const std::string* s = textOf(t);
  return s != nullptr ? static_cast<gint>(charCount(*s)) : 0;
}

gunichar textCharAt(AtkText* t, gint offset) {
  const std::string* s = textOf(t);
  // An offset equal to the length is refused too, as no character stands there.
  if (s == nullptr || offset < 0 || offset >= charCount(*s)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(s->c_str(), offset));
}

gint textCaret(AtkText* t) {
  const AccessItem* item = itemOf(ATK_OBJECT(t));
  // The field's caret stands after what was typed; other texts have none.
  return item != nullptr && item->Role == ui::AccessRole::Entry ? static_cast<gint>(charCount(item->Text)) : -1;
}

// The character, word, sentence or line around `offset` (sentences and
// paragraphs count as lines: the texts here are short).
gchar* textStringAt(AtkText* t, gint offset, AtkTextGranularity g, gint* start, gint* end) {
  *start = *end = 0;
  const std::string* s = textOf(t);
  if (s == nullptr) return g_strdup("");
  // Decoded to one entry per character, so that a and b below are character offsets and can be
  // returned as they are.
  std::vector<gunichar> chars;
  for (const gchar* p = s->c_str(); *p != '\0'; p = g_utf8_next_char(p)) chars.push_back(g_utf8_get_char(p));
  const gint n = static_cast<gint>(chars.size());
  if (offset < 0 || offset > n) return g_strdup("");
  // At the very end no character lies under the offset, so words and lines use the last one: in
  // "hi yo" offset 5 becomes 4 and still finds "yo". A single character stays at the end and comes
  // out empty, as does an empty text.
  if (offset == n) offset = n > 0 && g != ATK_TEXT_GRANULARITY_CHAR ? n - 1 : n;
  // The range [a, b) grows outward from here. In "hi yo" offsets 1 and 2 both give the word [0,
  // 3), "hi " with its space, and offset 4 gives [3, 5), "yo".
  gint a = offset, b = offset;
  if (g == ATK_TEXT_GRANULARITY_CHAR) {
    b = offset < n ? offset + 1 : offset;
  } else if (g == ATK_TEXT_GRANULARITY_WORD) {
    // A word and the spaces after it.
    while (a > 0 && !g_unichar_isspace(chars[static_cast<std::size_t>(a - 1)])) --a;
    while (b < n && !g_unichar_isspace(chars[static_cast<std::size_t>(b)])) ++b;
    while (b < n && g_unichar_isspace(chars[static_cast<std::size_t>(b)])) ++b;
  } else {
    while (a > 0 && chars[static_cast<std::size_t>(a - 1)] != '\n') --a;
    while (b < n && chars[static_cast<std::size_t>(b)] != '\n') ++b;
    // A line break belongs to the line it ends: in "a\nb" offsets 0 and 1 give [0, 2), and offset
    // 2 gives [2, 3).
    if (b < n) ++b;  // with its line break
  }
  *start = a;
  *end = b;
  return slice(*s, a, b);
}

// Translates ATK's boundary kinds into granularities. Both word boundaries are treated alike, and
// whatever is neither character nor word falls to the line.
gchar* textAtOffset(AtkText* t, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  AtkTextGranularity g = ATK_TEXT_GRANULARITY_LINE;
  if (boundary == ATK_TEXT_BOUNDARY_CHAR) g = ATK_TEXT_GRANULARITY_CHAR;
  if (boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END)
    g = ATK_TEXT_GRANULARITY_WORD;
  return textStringAt(t, offset, g, start, end);
}

// No positions are known for single characters, so any offset is answered with the box of the
// whole item.
void textCharExtents(AtkText* t, gint, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  componentExtents(ATK_COMPONENT(t), x, y, w, h, type);
}

gint textSelections(AtkText*) { return 0; }

// One run over the whole text: its language, which a screen reader passes
// on to speech so that a Portuguese text is read by a Portuguese voice.
AtkAttributeSet* languageAttributes(AtkText* t) {
  const std::string& lang = languageOf(ATK_OBJECT(t));
  if (lang.empty()) return nullptr;
  auto* attr = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  attr->name = g_strdup(atk_text_attribute_get_name(ATK_TEXT_ATTR_LANGUAGE));
  attr->value = g_strdup(lang.c_str());
  return g_slist_prepend(nullptr, attr);
}

AtkAttributeSet* textRunAttributes(AtkText* t, gint offset, gint* start, gint* end) {
  const gint n = textCount(t);
  *start = 0;
  *end = n;
  if (offset < 0 || offset > n) {
    *start = *end = 0;
    return nullptr;
  }
  return languageAttributes(t);
}

AtkAttributeSet* textDefaultAttributes(AtkText* t) { return languageAttributes(t); }

void textInit(gpointer g, gpointer) {
  auto* iface = static_cast<AtkTextIface*>(g);
  iface->get_text = textGet;
  iface->get_character_count = textCount;
  iface->get_character_at_offset = textCharAt;
  iface->get_caret_offset = textCaret;
  iface->get_string_at_offset = textStringAt;
  iface->get_text_at_offset = textAtOffset;
  iface->get_character_extents = textCharExtents;
  iface->get_n_selections = textSelections;
  iface->get_run_attributes = textRunAttributes;
  iface->get_default_attributes = textDefaultAttributes;
}

// --- EditableText ------------------------------------------------------

// The field's text is replaced at once, so a screen reader reading it back
// hears the edit; the next frame puts it in the field.
void setFieldText(AtkObject* obj, const std::string& text) {
  const AccessItem* item = itemOf(obj);
  // Only entries take edits; a missing item or another role ends here with nothing changed or
  // sent.
  if (item == nullptr || item->Role != ui::AccessRole::Entry) return;
  const AccessId id = item->Id;
  Event e{EventKind::TextChanged, id, item->Parent};
  // The old text has to be copied before noteText() replaces it, or differing() would find no
  // change to announce.
  e.Old = item->Text;
  e.New = text;
  Host* host = g_objects->host();
  // The mirror changes before the signals go out, so a listener that reads the text from its
  // handler gets the new one. The Host offers the mirror as const, and this is the one place in
  // these objects that writes to it.
  const_cast<Mirror&>(host->mirror()).noteText(id, text);
  g_objects->send({e});
  // Carries the whole new text rather than the edit, so the interface needs no offsets to apply
  // it.
  host->request({ui::AccessAction::SetText, id, text});
}

void editSetContents(AtkEditableText* e, const gchar* text) {
  setFieldText(ATK_OBJECT(e), text != nullptr ? text : "");
}

void editInsert(AtkEditableText* e, const gchar* text, gint length, gint* position) {
  const std::string* now = textOf(ATK_TEXT(e));
  if (now == nullptr || text == nullptr || position == nullptr) return;
  const glong n = charCount(*now);
  // `position` counts characters; one that lies outside the text means append.
  const gint at = *position < 0 || *position > n ? static_cast<gint>(n) : *position;
  // `length` counts bytes, unlike `position`, and a negative one means up to the terminating zero.
  const std::string add = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
  // Inserting "l" at 2 into "helo" joins "he", "l" and "lo", and moves the position to 3. The
  // joined text is a copy, which matters because setFieldText() changes the string `now` points
  // to.
  gchar* head = slice(*now, 0, at);
  gchar* tail = slice(*now, at, -1);
  const std::string joined = std::string(head) + add + tail;
  g_free(head);
  g_free(tail);
  *position = at + static_cast<gint>(charCount(add));
  setFieldText(ATK_OBJECT(e), joined);
}

void editDelete(AtkEditableText* e, gint start, gint end) {
  const std::string* now = textOf(ATK_TEXT(e));
  if (now == nullptr) return;
  // Keeps what lies on either side of the range: deleting 1 to 3 from "hello" joins "h" and "lo".
  gchar* head = slice(*now, 0, start);
  gchar* tail = slice(*now, end, -1);
  const std::string joined = std::string(head) + tail;
  g_free(head);
  g_free(tail);
  setFieldText(ATK_OBJECT(e), joined);
}

void editableInit(gpointer g, gpointer) {
  auto* iface = static_cast<AtkEditableTextIface*>(g);
  iface->set_text_contents = editSetContents;
  iface->insert_text = editInsert;
  iface->delete_text = editDelete;
}

// --- Action ------------------------------------------------------------

gint actionCount(AtkAction*) { return 1; }

// Picks the name by the same role test that actionDo() uses to pick the request, so the two have
// to change together. There is one action, at index 0.
const gchar* actionName(AtkAction* a, gint i) {
  if (i != 0) return nullptr;
  const AccessItem* item = itemOf(ATK_OBJECT(a));
  return item != nullptr && item->Role == ui::AccessRole::Entry ? "activate" : "click";
}

// TRUE tells that the request was queued; its effect comes later, when the interface takes it.
gboolean actionDo(AtkAction* a, gint i) {
  const AccessItem* item = itemOf(ATK_OBJECT(a));
  if (item == nullptr || i != 0) return FALSE;
  // A field's "activate" gives it the keyboard; a button's "click" presses it.
  g_objects->host()->request(
      {item->Role == ui::AccessRole::Entry ? ui::AccessAction::Focus : ui::AccessAction::Press, item->Id, {}});
  return TRUE;
}

void actionInit(gpointer g, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(g);
  iface->get_n_actions = actionCount;
  iface->get_name = actionName;
  iface->do_action = actionDo;
}

// --- Value -------------------------------------------------------------

double percentOf(AtkValue* v) {
  // Turns a fraction into a whole percent, the half making the cast round to the nearest: 0.456
  // gives 45.6, then 46.1, then 46. The minimum, maximum and range below are on this same 0 to 100
  // scale.
  const AccessItem* item = itemOf(ATK_OBJECT(v));
  return item != nullptr ? static_cast<double>(static_cast<int>(item->Value * 100.f + 0.5f)) : 0.0;
}

void valueAndText(AtkValue* v, gdouble* value, gchar** text) {
  if (value != nullptr) *value = percentOf(v);
  // A null text says there is no wording for the value beyond the number.
  if (text != nullptr) *text = nullptr;
}

AtkRange* valueRange(AtkValue*) { return atk_range_new(0, 100, nullptr); }

void valueCurrent(AtkValue* v, GValue* out) {
  // g_value_init needs a zero-filled GValue and has to come before the set call, which checks the
  // type.
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, percentOf(v));
}
void valueMin(AtkValue*, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, 0);
}
void valueMax(AtkValue*, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, 100);
}

// Fills in both the newer pair of AtkValue functions and the older getters. Both ways lead to
// percentOf(), so a reader gets the same number whichever it calls.
void valueInit(gpointer g, gpointer) {
  auto* iface = static_cast<AtkValueIface*>(g);
  iface->get_value_and_text = valueAndText;
  iface->get_range = valueRange;
  iface->get_current_value = valueCurrent;
  iface->get_minimum_value = valueMin;
  iface->get_maximum_value = valueMax;
}

}  // namespace
}  // namespace a11y

// The GTypes, one per set of interfaces. GLib's macros want C names.
using HwNode = a11y::HwNode;
using HwNodeClass = a11y::HwNodeClass;
using HwFrame = HwNode;
using HwFrameClass = HwNodeClass;
using HwPanel = HwNode;
using HwPanelClass = HwNodeClass;
using HwText = HwNode;
using HwTextClass = HwNodeClass;
using HwEntry = HwNode;
using HwEntryClass = HwNodeClass;
using HwButton = HwNode;
using HwButtonClass = HwNodeClass;
using HwProgress = HwNode;
using HwProgressClass = HwNodeClass;

// The base type has no interfaces. It serves the application object and, through typeFor(), any
// role without a type of its own.
G_DEFINE_TYPE(HwNode, hw_node, ATK_TYPE_OBJECT)

static void hw_node_init(HwNode*) {}
static void hw_node_class_init(HwNodeClass* klass) {
  AtkObjectClass* k = ATK_OBJECT_CLASS(klass);
  k->get_name = a11y::nodeName;
  k->get_description = a11y::nodeDescription;
  k->get_parent = a11y::nodeParent;
  k->get_n_children = a11y::nodeChildCount;
  k->ref_child = a11y::nodeRefChild;
  k->get_index_in_parent = a11y::nodeIndexInParent;
  k->get_role = a11y::nodeRole;
  k->ref_state_set = a11y::nodeStates;
  k->ref_relation_set = a11y::nodeRelations;
  k->get_object_locale = a11y::nodeLocale;
}

#define HW_IFACE(TYPE, fn) G_IMPLEMENT_INTERFACE(TYPE, fn)
#define HW_EMPTY_INIT(Name, name)      \
  static void name##_init(Name*) {}    \
  static void name##_class_init(Name##Class*) {}

// The aliases above give the derived types the same structures as HwNode, so the cast to HwNode
// holds for each of them, and they differ just in their interfaces. A field added to HwNode
// reaches them all.
G_DEFINE_TYPE_WITH_CODE(HwFrame, hw_frame, hw_node_get_type(),
                        HW_IFACE(ATK_TYPE_COMPONENT, a11y::componentInit)
                            HW_IFACE(ATK_TYPE_WINDOW, a11y::windowInit))
HW_EMPTY_INIT(HwFrame, hw_frame)
G_DEFINE_TYPE_WITH_CODE(HwPanel, hw_panel, hw_node_get_type(), HW_IFACE(ATK_TYPE_COMPONENT, a11y::componentInit))
HW_EMPTY_INIT(HwPanel, hw_panel)
G_DEFINE_TYPE_WITH_CODE(HwText, hw_text, hw_node_get_type(),
                        HW_IFACE(ATK_TYPE_COMPONENT, a11y::componentInit) HW_IFACE(ATK_TYPE_TEXT, a11y::textInit))
HW_EMPTY_INIT(HwText, hw_text)
G_DEFINE_TYPE_WITH_CODE(HwEntry, hw_entry, hw_node_get_type(),
                        HW_IFACE(ATK_TYPE_COMPONENT, a11y::componentInit) HW_IFACE(ATK_TYPE_TEXT, a11y::textInit)
                            HW_IFACE(ATK_TYPE_EDITABLE_TEXT, a11y::editableInit)
                                HW_IFACE(ATK_TYPE_ACTION, a11y::actionInit))
HW_EMPTY_INIT(HwEntry, hw_entry)
G_DEFINE_TYPE_WITH_CODE(HwButton, hw_button, hw_node_get_type(),
                        HW_IFACE(ATK_TYPE_COMPONENT, a11y::componentInit) HW_IFACE(ATK_TYPE_ACTION, a11y::actionInit))
HW_EMPTY_INIT(HwButton, hw_button)
G_DEFINE_TYPE_WITH_CODE(HwProgress, hw_progress, hw_node_get_type(),
                        HW_IFACE(ATK_TYPE_COMPONENT, a11y::componentInit) HW_IFACE(ATK_TYPE_VALUE, a11y::valueInit)
                            HW_IFACE(ATK_TYPE_TEXT, a11y::textInit))
HW_EMPTY_INIT(HwProgress, hw_progress)

namespace a11y {

namespace {

GType typeFor(ui::AccessRole role) {
  switch (role) {
    case ui::AccessRole::Frame: return hw_frame_get_type();
    case ui::AccessRole::Panel: return hw_panel_get_type();
    case ui::AccessRole::Label:
    case ui::AccessRole::Text:
    case ui::AccessRole::Notice: return hw_text_get_type();
    case ui::AccessRole::Entry: return hw_entry_get_type();
    case ui::AccessRole::Button:
    case ui::AccessRole::Toggle: return hw_button_get_type();
    case ui::AccessRole::Progress: return hw_progress_get_type();
  }
  return hw_node_get_type();
}

// Returns a reference that the caller must keep and later release; AtkObjects holds it in app_ or
// objects_. The fields are filled before atk_object_initialize so that ATK gets a complete node.
AtkObject* makeNode(GType type, AccessId id, bool app) {
  AtkObject* obj = ATK_OBJECT(g_object_new(type, nullptr));
  HwNode* node = reinterpret_cast<HwNode*>(obj);
  node->id = id;
  node->app = app;
  node->defunct = FALSE;
  atk_object_initialize(obj, nullptr);
  return obj;
}

// The characters where two texts differ: a common head and tail are left out.
void differing(const std::string& a, const std::string& b, glong* at, std::string* gone, std::string* added) {
  // Splits both texts into whole UTF-8 characters, so the comparison cannot cut through the bytes
  // of one, and the index into x or y is a character offset.
  std::vector<std::string> x, y;
  for (const gchar* p = a.c_str(); *p != '\0'; p = g_utf8_next_char(p)) x.emplace_back(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
  for (const gchar* p = b.c_str(); *p != '\0'; p = g_utf8_next_char(p)) y.emplace_back(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
  std::size_t head = 0;
  while (head < x.size() && head < y.size() && x[head] == y[head]) ++head;
  // The tail may use only what the head left over, or repeated characters would count twice: from
  // "aa" to "aaa" the head takes 2, the tail 0, and one "a" is added at 2. From "hello" to "help"
  // the head is 3, "lo" goes and "p" comes.
  std::size_t tail = 0;
  while (tail < x.size() - head && tail < y.size() - head && x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) ++tail;
  *at = static_cast<glong>(head);
  // These append, so the caller must pass both strings in empty.
  for (std::size_t i = head; i < x.size() - tail; ++i) *gone += x[i];
  for (std::size_t i = head; i < y.size() - tail; ++i) *added += y[i];
}

}  // namespace

AtkObjects::AtkObjects(Host* host) : host_(host), appName_(host->appName()) {
  // Set before the first node is made, because the ATK functions above reach the mirror through
  // this pointer.
  g_objects = this;
  app_ = makeNode(hw_node_get_type(), 0, true);
}

AtkObjects::~AtkObjects() {
  // Dropping our reference may not free an object that the bridge still holds, so each is marked
  // first and answers as defunct from then on. Unlike retire(), this sends no signal.
  for (auto& [id, obj] : objects_) {
    reinterpret_cast<HwNode*>(obj)->defunct = TRUE;
    g_object_unref(obj);
  }
  reinterpret_cast<HwNode*>(app_)->defunct = TRUE;
  g_object_unref(app_);
  // Last, so that whatever the releases above set off still finds the pointer; after it itemOf()
  // returns null for any object left over.
  g_objects = nullptr;
}

// Hands out a borrowed pointer and the same object for an id until retire() drops it. Objects come
// into being as they are asked for, so parts of the tree that nobody reads and no event names have
// none.
AtkObject* AtkObjects::of(AccessId id) {
  if (id == 0) return app_;
  const auto at = objects_.find(id);
  if (at != objects_.end()) return at->second;
  const AccessItem* item = host_->mirror().find(id);
  if (item == nullptr) return nullptr;
  AtkObject* obj = makeNode(typeFor(item->Role), id, false);
  objects_.emplace(id, obj);
  return obj;
}

void AtkObjects::retire(AccessId id) {
  const auto at = objects_.find(id);
  if (at == objects_.end()) return;
  AtkObject* obj = at->second;
  // Taken out of the map before the signal, so a listener calling back cannot be given this object
  // again through of().
  objects_.erase(at);
  // Marked before notifying, so a listener that asks for the states already gets DEFUNCT. The
  // reference goes last because the signal needs the object alive.
  reinterpret_cast<HwNode*>(obj)->defunct = TRUE;
  atk_object_notify_state_change(obj, ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(obj);
}

void AtkObjects::send(const std::vector<Event>& events) {
  for (const Event& e : events) {
    switch (e.Kind) {
      case EventKind::ChildRemoved: {
        // Only an object the screen reader may know of has to be taken away.
        const auto at = objects_.find(e.Id);
        if (at != objects_.end())
          g_signal_emit_by_name(of(e.Parent), "children-changed::remove", e.Index, at->second);
        break;
      }
      case EventKind::ChildAdded:
        if (AtkObject* child = of(e.Id)) g_signal_emit_by_name(of(e.Parent), "children-changed::add", e.Index, child);
        break;
      case EventKind::Defunct:
        retire(e.Id);
        break;
      case EventKind::TextChanged: {
        const auto at = objects_.find(e.Id);
        if (at == objects_.end()) break;
        glong from = 0;
        std::string gone, added;
        differing(e.Old, e.New, &from, &gone, &added);
        if (!gone.empty())
          g_signal_emit_by_name(at->second, "text-remove", static_cast<gint>(from),
                                static_cast<gint>(charCount(gone)), gone.c_str());
        if (!added.empty())
          g_signal_emit_by_name(at->second, "text-insert", static_cast<gint>(from),
                                static_cast<gint>(charCount(added)), added.c_str());
        break;
      }
      case EventKind::NameChanged:
        if (objects_.count(e.Id) != 0) g_object_notify(G_OBJECT(objects_[e.Id]), "accessible-name");
        break;
      case EventKind::DescriptionChanged:
        if (objects_.count(e.Id) != 0) g_object_notify(G_OBJECT(objects_[e.Id]), "accessible-description");
        break;
      case EventKind::ValueChanged:
        if (objects_.count(e.Id) != 0) g_object_notify(G_OBJECT(objects_[e.Id]), "accessible-value");
        break;
      case EventKind::CheckedChanged:
        if (objects_.count(e.Id) != 0) atk_object_notify_state_change(objects_[e.Id], ATK_STATE_CHECKED, e.On);
        break;
      case EventKind::WindowActivated:
      case EventKind::WindowDeactivated:
        if (AtkObject* frame = of(e.Id)) {
          const bool on = e.Kind == EventKind::WindowActivated;
          atk_object_notify_state_change(frame, ATK_STATE_ACTIVE, on);
          g_signal_emit_by_name(frame, on ? "activate" : "deactivate");
        }
        break;
      case EventKind::Focused:
        if (AtkObject* obj = of(e.Id)) atk_object_notify_state_change(obj, ATK_STATE_FOCUSED, e.On);
        break;
      case EventKind::Shown:
        // Orca 43 speaks a notification as it becomes showing; newer
        // readers listen to ATK's announcement, where this ATK has it.
        if (AtkObject* obj = of(e.Id)) {
          atk_object_notify_state_change(obj, ATK_STATE_SHOWING, TRUE);
          static const guint announcement = g_signal_lookup("announcement", ATK_TYPE_OBJECT);
          if (announcement != 0) g_signal_emit(obj, announcement, 0, atk_object_get_name(obj));
        }
        break;
    }
  }
}

}  // namespace a11y
