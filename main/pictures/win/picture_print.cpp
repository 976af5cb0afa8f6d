// Printing the picture window's current picture alone on a page: the print
// settings "SizePageProc" (printer, real size or fitted to the page, always
// landscape) and the job. A BMP file is printed through vistrel's packed
// bitmap, other formats through GEAR32SD.
#include <windows.h>

#include <cstring>
#include <string>

#include "frame.h"
#include "tolmeris/pictures/picture_geometry.h"
#include "pictures.h"
#include "record_display.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/picture_road.h"

namespace tolmeris::pictures {
namespace {

using frame::program;
using win::Locked;

constexpr char kDocumentName[] = "prova";
// Where a picture of another format than BMP is printed at its real size.
constexpr int kCornerOffset = 10;

// What the job prints: read before the job starts, so that a picture that
// cannot be read starts no document.
struct PrintablePicture {
  HGLOBAL bitmap = nullptr;  // a BMP file's packed bitmap
  LONG gear = -1;            // any other format's GEAR32SD handle
  Size size;

  PrintablePicture() = default;
  PrintablePicture(const PrintablePicture&) = delete;
  PrintablePicture& operator=(const PrintablePicture&) = delete;
  ~PrintablePicture() {
    if (bitmap) GlobalFree(bitmap);
    if (gear != -1) gearFree(gear);
  }
};

// Reads `file` for printing; false after its message ("Q006", or "G007"
// when vistrel is missing).
bool readForPrinting(const std::string& file, PrintablePicture* picture) {
  LONG format = gear32sd::kFormatUnknown, width = 0, height = 0;
  gearFileInfo(file.c_str(), &format, &width, &height);
  if (format == gear32sd::kFormatBmp) {
    bool missing = false;
    win::LoadedLibrary vistrel(kVistrelFile, [&] { missing = true; });
    auto load = vistrel ? vistrel.get<PFN_CaricaBitmapStruct>("CaricaBitmapStruct") : nullptr;
    if (!load) {
      messErrore("G007", kVistrelFile, program.session);
      return false;
    }
    picture->bitmap = load(program.frame, file.c_str(), program.session, program.instance);
    Locked<BITMAPINFOHEADER> header(picture->bitmap);
    if (header) picture->size = {header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight};
  } else if (gearLoad(file.c_str(), &picture->gear) == gear32sd::kDone) {
    LONG bits = 0;
    if (gearSize(picture->gear, &width, &height, &bits) == gear32sd::kDone) picture->size = {width, height};
  } else {
    picture->gear = -1;
  }
  // A picture with a side of 0 cannot be placed on the page.
  if (!drawable(picture->size)) {
    messErrore("Q006", "", program.session);
    return false;
  }
  return true;
}

Resolution resolutionOf(HDC dc) { return {GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY)}; }

Resolution screenResolution() {
  HDC screen = GetDC(program.frame);
  const Resolution r = resolutionOf(screen);
  ReleaseDC(program.frame, screen);
  return r;
}

// Prints the picture on the job's open page; false when it could not be
// drawn there.
bool printOnPage(display::LavoroStampa& job, const PrintablePicture& picture, int32_t sizeMode) {
  HDC dc = job.dc();
  const auto onPrinter = printedSize(picture.size, resolutionOf(dc), screenResolution());
  if (!onPrinter) return false;
  const Size page{GetDeviceCaps(dc, HORZRES) - GetDeviceCaps(dc, PHYSICALOFFSETX),
                  GetDeviceCaps(dc, VERTRES) - GetDeviceCaps(dc, PHYSICALOFFSETY)};
  const bool fit = sizeMode == kPictureFitPage;
  Size size = *onPrinter;
  if (fit) {
    const auto fitted = fitInto(*onPrinter, page);
    if (!fitted) return false;
    size = *fitted;
  }
  if (picture.bitmap) {
    // Centred in both modes.
    return stampaDIB(program.frame, picture.bitmap, dc, (page.width - size.width) / 2,
                     (page.height - size.height) / 2, size.width, size.height);
  }
  const int x = fit ? 0 : kCornerOffset, y = fit ? 0 : kCornerOffset;
  return gearOutputRect(picture.gear, x, y, x + size.width, y + size.height) == gear32sd::kDone &&
         gearPrint(picture.gear, dc, 1) == gear32sd::kDone;
}

}  // namespace

bool stampaImmagine(HWND frame, HDC dc, const std::string& file, Point corner, Size box) {
  const auto loaded = win::loadPictureRecord(file.c_str());
  if (!pictureLoaded(loaded, file, true)) return false;
  struct Held {
    HGLOBAL record;
    ~Held() { win::freePictureRecord(record); }
  } held{loaded.record};
  const auto onPrinter = printedSize({loaded.width, loaded.height}, resolutionOf(dc), screenResolution());
  const auto fitted = onPrinter ? fitByPercent(*onPrinter, box) : std::nullopt;
  HGLOBAL bitmap = nullptr;
  {
    Locked<RecordImmagine> record(held.record);
    if (record) bitmap = reinterpret_cast<HGLOBAL>(record->image);
  }
  if (!fitted || !bitmap) {
    messErrore("Q006", "", program.session);
    return false;
  }
  // Centred in the box, in a black frame 12 units outside the picture.
  const int x = corner.x + (box.width - fitted->width) / 2, y = corner.y + (box.height - fitted->height) / 2;
  constexpr int kFrameGap = 12;
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, x - kFrameGap, y - kFrameGap, x + fitted->width + kFrameGap, y + fitted->height + kFrameGap);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  return stampaDIB(frame, bitmap, dc, x, y, fitted->width, fitted->height);
}

bool stampaDIB(HWND, HGLOBAL bitmap, HDC dc, int x, int y, int width, int height) {
  if (!bitmap) return false;
  win::LoadedLibrary vistrel(kVistrelFile, [] {});
  auto display = vistrel ? vistrel.get<PFN_displayDIB>("displayDIB") : nullptr;
  if (!display) {
    messErrore("G007", kVistrelFile, program.session);
    return false;
  }
  // vistrel draws an image record: one lent for the call, holding the bitmap
  // (which vistrel measures against its block before reading its pixels).
  HGLOBAL record = win::allocBlock(sizeof(RecordImmagine));
  if (!record) return false;
  {
    Locked<RecordImmagine> lent(record);
    if (!lent) {
      GlobalFree(record);
      return false;
    }
    lent->image = reinterpret_cast<uintptr_t>(bitmap);
    lent->kind = kImageKindPacked;
  }
  const bool drawn = display(dc, record, x, y, width, height) != 0;
  GlobalFree(record);
  return drawn;
}

INT_PTR CALLBACK SizePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        if (display::elencoStampanti(program.session, dialog, IDC_PICTURE_PRINTER) == 0) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        CheckRadioButton(dialog, IDC_PICTURE_REAL_SIZE, IDC_PICTURE_FIT_PAGE, IDC_PICTURE_REAL_SIZE);
        return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            HGLOBAL block = win::allocBlock(sizeof(ImpostazioniImmagine));
            if (!block) {
              messErrore("G001", "", program.session);
              return TRUE;
            }
            std::string printer;
            {
              Locked<ImpostazioniImmagine> settings(block);
              printer = win::controlText(dialog, IDC_PICTURE_PRINTER);
              lstrcpynA(settings->printer, printer.c_str(), sizeof settings->printer);
              settings->sizeMode = win::isChecked(dialog, IDC_PICTURE_FIT_PAGE) ? kPictureFitPage : kPictureRealSize;
              settings->landscape = 1;
            }
            // The printer must answer now; the job makes its own context.
            HDC dc = display::creaDCStampante(printer.c_str());
            if (!dc) {
              messErrore("A101", "", program.session);
              GlobalFree(block);
              return TRUE;
            }
            DeleteDC(dc);
            EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

LONG stampaImmagineFigura(HWND pictureWindow) {
  std::string file;
  {
    Locked<DatiFigura> block(pictureBlockOf(pictureWindow));
    // Nothing to print: no names, or the current picture did not load.
    if (!block || !block->names || !block->image) return 1;
    file = nomeImmagineCorrente(block.get());
  }
  HGLOBAL chosen = reinterpret_cast<HGLOBAL>(
      DialogBoxParamA(program.resources, "SizePageProc", program.frame, SizePageProc, 0));
  if (!chosen || chosen == reinterpret_cast<HGLOBAL>(-1)) return 1;
  ImpostazioniImmagine settings{};
  {
    Locked<ImpostazioniImmagine> s(chosen);
    if (s) settings = *s.get();
  }
  GlobalFree(chosen);
  settings.printer[sizeof settings.printer - 1] = '\0';

  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  PrintablePicture picture;
  if (!readForPrinting(file, &picture)) {
    SetCursor(old);
    return 0;
  }
  bool printed = false;
  {
    display::LavoroStampa job(program.session, program.frame, settings.printer, kDocumentName,
                              settings.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT, file.c_str());
    if (job.ok() && job.iniziaPagina()) {
      if (printOnPage(job, picture, settings.sizeMode)) {
        printed = job.finePagina();
      } else {
        job.paginaFallita();
      }
    }
  }
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  return printed ? 1 : 0;
}

}  // namespace tolmeris::pictures
