// The band render loop of object-list pages: at the page eject the page's store leaves the
// builders, the page is announced, and its bands are drawn one after another into the shared
// band buffers and handed to the platform; each band's lists go as soon as it is handed over,
// the records when the page is done.
#pragma once
#include "base/types.hpp"
#include "contone/object_record.hpp"
#include "objectlist/rgbr_store.hpp"

// What the sender hands the page render: band geometry and the page's two lists.
struct ObjectPageRequest {
    U32 size;        // 64
    U32 bandWidth;   // pixels
    U32 bandHeight;  // rows
    U32 pixelShift;  // log2 of the bytes a pixel: 1 for aK16
    U32 bandCount;
    BandBlockList* renderList;
    BandBlockList* freeList;
};

struct RgbrRenderState {
    // Rendering state of the page being rendered.
    U32 gul_bandWi = 0;
    U32 gul_bandHi = 0;
    U8 gub_frame_color = 0;        // 1 for aRGB32 bands: never on this system
    U8 ubBandDataCheck = 0;        // 1 while every band drawn so far came out blank
    ObjectRecord st_in_back = {};  // the object being drawn, as it was before it was cut

    // Module-private
    bool g_rendering = false;  // a page is being rendered: a page eject meanwhile renders nothing
};
inline constinit RgbrRenderState RgbrRender;

// The page eject on the object-list path (the argument is not read). Does nothing while a page
// is being rendered.
void ObjectList_Render_Sender(U32 argument);
// Renders one page: announces it (crp__EndPage), draws and hands over its bands, frees its store.
void Rip_ObjectListPageRender(const ObjectPageRequest* request, ObjectListHead* head);
// The band loop; leaves the job (cancel) before a band when the cancel word is set.
void render_from_band_list_all(U32 ignored, U32 bandBytes, BandBlockList* renderList, BandBlockList* freeList);
// Draws one band's objects into the buffer, in recording order, freeing the list as it goes.
void render_from_band_list(U32 ignored, U32 firstBlock, U32 entryBytes, U32 blockBytes, U8* band, U32 bandIndex);
// Draws one object into the band: cut, kernel, restored for its next band.
void SW_RGBR_CRPIP_Distributer_objectlist(U32 ignored, ObjectRecord* object, U8* band, U32 bandIndex);
// Cut the object to the band that holds its current row (rows and columns), and undo the cut,
// moving the current row to the next band.
void Convert(ObjectRecord* object);
void DeConvert(ObjectRecord* object);
// 1 when the check flag is 1 and the band is still white.
U32 CheckBlankPage(U32 check, U32 colour, const U8* band, U32 bandBytes);

// Offered without a caller in the system.
void MallocPageList();
