// The menu's window on Windows: a native Win32 window that looks and behaves like the Qt window
// of Linux.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <vector>

#include "menu/menu_window.h"
#include "menu/text_menu.h"
#include "support/windows_text.h"

namespace q3al {

namespace {

constexpr const wchar_t* WINDOW_CLASS = L"q3a-launcher menu";
constexpr UINT_PTR TICK_TIMER = 1;
constexpr int OUTER_PADDING = 10;
constexpr int LIST_FRAME_PADDING = 5;
constexpr int LIST_PADDING = 5;
constexpr int ITEM_SPACING = 1;  // above and below an item's text

// "#RRGGBB" or one of the X11 names the menu knows; anything else is black.
COLORREF colour_of(const std::string& name) {
    const std::string hex = x11_colour(name);
    if (hex.size() != 7 || hex[0] != '#') return RGB(0, 0, 0);
    char* end = nullptr;
    const unsigned long value = std::strtoul(hex.c_str() + 1, &end, 16);
    if (end != hex.c_str() + hex.size()) return RGB(0, 0, 0);
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// The system's message font (the default family), at this size in points.
HFONT default_font(int points) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    HDC screen = ::GetDC(nullptr);
    font.lfHeight = -::MulDiv(points, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    return ::CreateFontIndirectW(&font);
}

int text_height(HFONT font) {
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ previous = ::SelectObject(screen, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen, &metrics);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

void register_window_class(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.hCursor =
            ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW, as a wide name
        window_class.lpszClassName = WINDOW_CLASS;
        return ::RegisterClassExW(&window_class) != 0;
    }();
    if (!registered)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "RegisterClassEx");
}

menu_key key_of(WPARAM key) {
    switch (key) {
        case VK_RETURN:
            return menu_key::Return;
        case VK_SPACE:
            return menu_key::space;
        case VK_ESCAPE:
            return menu_key::Escape;
        case VK_UP:
            return menu_key::Up;
        case VK_DOWN:
            return menu_key::Down;
        case VK_PRIOR:
            return menu_key::Prior;
        case VK_NEXT:
            return menu_key::Next;
        default:
            return menu_key::other;
    }
}

// Fonts and brushes of one window, released with it.
struct gdi_objects {
    HFONT list_font = default_font(14);
    HFONT label_font = default_font(10);
    COLORREF border_fg, border_bg, inside_fg, inside_bg, selected_fg, selected_bg;
    HBRUSH border_brush, inside_brush, selected_brush;

    explicit gdi_objects(const menu_request& request)
        : border_fg(colour_of(request.border_fg)),
          border_bg(colour_of(request.border_bg)),
          inside_fg(colour_of(request.inside_fg)),
          inside_bg(colour_of(request.inside_bg)),
          selected_fg(colour_of(request.selected_fg)),
          selected_bg(colour_of(request.selected_bg)),
          border_brush(::CreateSolidBrush(border_bg)),
          inside_brush(::CreateSolidBrush(inside_bg)),
          selected_brush(::CreateSolidBrush(selected_bg)) {}
    ~gdi_objects() {
        for (HGDIOBJ object :
             {static_cast<HGDIOBJ>(list_font), static_cast<HGDIOBJ>(label_font),
              static_cast<HGDIOBJ>(border_brush), static_cast<HGDIOBJ>(inside_brush),
              static_cast<HGDIOBJ>(selected_brush)}) {
            ::DeleteObject(object);
        }
    }
    gdi_objects(const gdi_objects&) = delete;
    gdi_objects& operator=(const gdi_objects&) = delete;
};

struct window_destroyer {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using owned_window = std::unique_ptr<std::remove_pointer_t<HWND>, window_destroyer>;

class win32_menu_window final : public menu_window {
  public:
    win32_menu_window(const menu_request& request, TextMenu& menu);

    void show() override;
    void run() override;
    void end() override { ended_ = true; }
    void set_countdown(const std::string& label) override;
    void remove_countdown() override;
    int start_tick(int milliseconds) override;
    void stop_tick(int id) override;
    int item_at(int y) const override;
    int selected_row() const override;
    void select(int row) override;
    void page(int direction) override;

  private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    static LRESULT CALLBACK list_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT _on_window_message(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT _on_list_message(UINT message, WPARAM wparam, LPARAM lparam);

    void _create_gui(const menu_request& request);
    void _layout();
    void _paint_background(HDC dc);
    void _draw_item(const DRAWITEMSTRUCT& item);

    TextMenu& menu_;
    const int width_;
    const int height_;
    gdi_objects gdi_;
    std::vector<std::wstring> shown_;  // each choice as the list shows it
    WNDPROC list_default_ = nullptr;   // the list's own handling
    bool timer_row_shown_ = true;
    RECT list_frame_{};  // painted in the list's background colour
    bool in_list_wheel_ = false;
    bool ended_ = false;

    // The window's parts.
    HWND root = nullptr;
    HWND listbox = nullptr;
    HWND timer_label = nullptr;
    // Destroys the window with its list, its label and its timer. Declared last, so that it goes
    // first and the window's last messages still find everything above in place.
    owned_window owned_root_;
};

win32_menu_window::win32_menu_window(const menu_request& request, TextMenu& menu)
    : menu_(menu), width_(request.width), height_(request.height), gdi_(request) {
    _create_gui(request);
}

void win32_menu_window::_create_gui(const menu_request& request) {
    register_window_class(window_procedure);
    for (const std::string& choice : request.choices) {
        shown_.push_back(widen(displayed_choice(choice)));
    }

    // The window's inside is width x height, also its minimum; it is centred on the screen.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, width_, height_};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2 - width_ / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2 - height_ / 2;
    root = ::CreateWindowExW(0, WINDOW_CLASS, widen(request.title).c_str(), style, x, y,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), this);
    if (root == nullptr) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "Cannot create the mod menu window");
    }
    owned_root_.reset(root);

    // Owner-drawn, so that items are centred and in the menu's colours; the scroll bar is always
    // there.
    listbox =
        ::CreateWindowExW(0, L"LISTBOX", nullptr,
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED |
                              LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL,
                          0, 0, 0, 0, root, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    timer_label =
        ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0,
                          0, root, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (listbox == nullptr || timer_label == nullptr) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "Cannot create the mod menu window");
    }
    ::SendMessageW(listbox, WM_SETFONT, reinterpret_cast<WPARAM>(gdi_.list_font), FALSE);
    ::SendMessageW(timer_label, WM_SETFONT, reinterpret_cast<WPARAM>(gdi_.label_font), FALSE);
    ::SendMessageW(listbox, LB_SETITEMHEIGHT, 0, text_height(gdi_.list_font) + 2 * ITEM_SPACING);
    for (const std::wstring& text : shown_) {
        ::SendMessageW(listbox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    ::SetWindowLongPtrW(listbox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    list_default_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(listbox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_procedure)));

    _layout();
    if (!shown_.empty()) select(0);
}

void win32_menu_window::show() {
    ::ShowWindow(root, SW_SHOWNORMAL);
    ::SetForegroundWindow(root);
    ::SetFocus(listbox);
}

void win32_menu_window::run() {
    MSG message;
    while (!ended_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void win32_menu_window::set_countdown(const std::string& label) {
    ::SetWindowTextW(timer_label, widen(label).c_str());
}

void win32_menu_window::remove_countdown() {
    // The row leaves the window and the list grows into its place.
    timer_row_shown_ = false;
    _layout();
}

int win32_menu_window::start_tick(int milliseconds) {
    ::SetTimer(root, TICK_TIMER, static_cast<UINT>(milliseconds), nullptr);
    return static_cast<int>(TICK_TIMER);
}

void win32_menu_window::stop_tick(int id) { ::KillTimer(root, static_cast<UINT_PTR>(id)); }

// The outer frame pads the window by 10 px; the list frame (5 px left, right and above) holds the
// list (5 px all round); below it, the countdown row (5 px left, right and below) until the
// countdown is cancelled, when the list frame grows into its place.
void win32_menu_window::_layout() {
    RECT client;
    ::GetClientRect(root, &client);
    const int label_height = text_height(gdi_.label_font);
    const int row_height = timer_row_shown_ ? label_height + LIST_FRAME_PADDING : 0;
    const int frame_left = OUTER_PADDING, frame_top = OUTER_PADDING;
    const int frame_right = client.right - OUTER_PADDING;
    const int frame_bottom = client.bottom - OUTER_PADDING - row_height;
    list_frame_ = {frame_left, frame_top, frame_right, frame_bottom};
    const int list_left = frame_left + LIST_FRAME_PADDING + LIST_PADDING;
    const int list_top = frame_top + LIST_FRAME_PADDING + LIST_PADDING;
    ::MoveWindow(listbox, list_left, list_top,
                 std::max(0, frame_right - LIST_FRAME_PADDING - LIST_PADDING - list_left),
                 std::max(0, frame_bottom - LIST_PADDING - list_top), TRUE);
    ::MoveWindow(timer_label, frame_left + LIST_FRAME_PADDING, frame_bottom,
                 std::max(0, frame_right - frame_left - 2 * LIST_FRAME_PADDING), label_height,
                 TRUE);
    ::ShowWindow(timer_label, timer_row_shown_ ? SW_SHOWNA : SW_HIDE);
    ::InvalidateRect(root, nullptr, TRUE);
}

void win32_menu_window::_paint_background(HDC dc) {
    RECT client;
    ::GetClientRect(root, &client);
    ::FillRect(dc, &client, gdi_.border_brush);
    ::FillRect(dc, &list_frame_, gdi_.inside_brush);
}

void win32_menu_window::_draw_item(const DRAWITEMSTRUCT& item) {
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= shown_.size()) return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT area = item.rcItem;
    ::FillRect(item.hDC, &area, selected ? gdi_.selected_brush : gdi_.inside_brush);
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, selected ? gdi_.selected_fg : gdi_.inside_fg);
    HGDIOBJ previous = ::SelectObject(item.hDC, gdi_.list_font);
    const std::wstring& text = shown_[item.itemID];
    ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(item.hDC, previous);
    // No focus rectangle: the active item has no marking of its own.
}

LRESULT CALLBACK win32_menu_window::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<win32_menu_window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Until CreateWindowEx has returned, the window is not yet ours to handle.
    if (self == nullptr || self->root != window)
        return ::DefWindowProcW(window, message, wparam, lparam);
    return self->_on_window_message(message, wparam, lparam);
}

LRESULT CALLBACK win32_menu_window::list_procedure(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) {
    auto* self = reinterpret_cast<win32_menu_window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return self->_on_list_message(message, wparam, lparam);
}

LRESULT win32_menu_window::_on_window_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND:
            _paint_background(reinterpret_cast<HDC>(wparam));
            return 1;
        case WM_SIZE:
            if (listbox != nullptr) _layout();
            return 0;
        case WM_GETMINMAXINFO: {
            RECT frame{0, 0, width_, height_};
            ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(root, GWL_STYLE)),
                                 FALSE, 0);
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            ::SetTextColor(dc, gdi_.border_fg);
            ::SetBkColor(dc, gdi_.border_bg);
            return reinterpret_cast<LRESULT>(gdi_.border_brush);
        }
        case WM_CTLCOLORLISTBOX:
            return reinterpret_cast<LRESULT>(gdi_.inside_brush);
        case WM_DRAWITEM:
            _draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE && listbox != nullptr) ::SetFocus(listbox);
            return 0;
        case WM_TIMER:
            if (wparam == TICK_TIMER) {
                ::KillTimer(root, TICK_TIMER);  // Win32's timers repeat; a tick comes once
                menu_._update_timer();
            }
            return 0;
        case WM_KEYDOWN:
            // Keys reach the window itself only when the list has no focus.
            if (menu_._on_key_press(key_of(wparam))) return 0;
            break;
        case WM_MOUSEWHEEL:
            // The wheel on the whole window; the list's own turns come through the list.
            if (!in_list_wheel_) menu_._on_mousewheel(GET_WHEEL_DELTA_WPARAM(wparam));
            return 0;
        case WM_CLOSE:
            menu_._on_window_close();
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(root, message, wparam, lparam);
}

LRESULT win32_menu_window::_on_list_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
            if (menu_._on_key_press(key_of(wparam))) return 0;
            break;
        case WM_CHAR:
            // Typed text neither chooses nor stops the countdown, nor searches the list.
            return 0;
        case WM_LBUTTONDOWN:
            ::SetFocus(listbox);
            menu_._on_single_click(GET_Y_LPARAM(lparam));
            return 0;  // the list's own press would select and start a drag
        case WM_LBUTTONDBLCLK:
            menu_._on_double_click(GET_Y_LPARAM(lparam));
            return 0;
        case WM_MOUSEWHEEL: {
            menu_._on_mousewheel(GET_WHEEL_DELTA_WPARAM(wparam));
            // The list's own wheel scrolling happens as well; it must not count twice if the list
            // hands the turn on to the window.
            in_list_wheel_ = true;
            const LRESULT result =
                ::CallWindowProcW(list_default_, listbox, message, wparam, lparam);
            in_list_wheel_ = false;
            return result;
        }
        default:
            break;
    }
    return ::CallWindowProcW(list_default_, listbox, message, wparam, lparam);
}

int win32_menu_window::selected_row() const {
    const LRESULT row = ::SendMessageW(listbox, LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : static_cast<int>(row);
}

// A single-selection list box clears the old selection itself. Selecting keeps the view where it
// is: the wheel does not bring the new item into view.
void win32_menu_window::select(int row) {
    const LRESULT top = ::SendMessageW(listbox, LB_GETTOPINDEX, 0, 0);
    ::SendMessageW(listbox, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageW(listbox, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
}

void win32_menu_window::page(int direction) {
    ::SendMessageW(listbox, WM_VSCROLL, direction < 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
}

int win32_menu_window::item_at(int y) const {
    if (shown_.empty()) return -1;
    const LRESULT found = ::SendMessageW(listbox, LB_ITEMFROMPOINT, 0, MAKELPARAM(0, y));
    const int row = LOWORD(found);
    return row < static_cast<int>(shown_.size()) ? row : static_cast<int>(shown_.size()) - 1;
}

}  // namespace

std::unique_ptr<menu_window> open_menu_window(const menu_request& request, TextMenu& menu) {
    return std::make_unique<win32_menu_window>(request, menu);
}

}  // namespace q3al
