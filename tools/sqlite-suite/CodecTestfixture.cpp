// The start of the codec testfixture: the engine's test harness built from
// its own sources (tools/sqlite-suite.sh), with the page codec linked in and
// registered before the first test script line runs. The codec calls the
// engine of this process, the one the harness compiled with its test
// options; no other copy of the engine is linked.
//
// It adds one Tcl command to the harness's:
//   drav_codec_vfs ?BASE?
// registers (or finds) the codec layer over the VFS named BASE (without it:
// the default VFS at this moment) and returns the layer's name. Over the
// VFS the library's own layer wraps, that is the library's layer itself. An
// unknown BASE is returned as it is, so that an open through it fails as it
// would without the codec. Then codec-harness.tcl, which lies beside the
// program, wraps the Tcl "sqlite3" command with it.
#include <sqlite3.h>
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dravabp/pagecodec/CodecVfs.h"

extern "C" const char* sqlite3TestInit(Tcl_Interp* interp);

namespace {

constexpr char kLayerPrefix[] = "drav-codec/";  // layers over other VFSs: prefix + base name

// The VFS the library's own layer was registered over.
std::string g_libraryBase;

bool IsCodecLayer(const sqlite3_vfs* vfs) {
    return std::string(vfs->zName).rfind(drav::pagecodec::CodecVfsName(), 0) == 0;
}

// The engine puts a VFS registered as not the default right after the
// default, and makes that one the default when the default is
// unregistered. Tests stack test VFSs as defaults and delete them again; a
// codec layer that came up in their place would become the default, and
// the next test VFS would wrap it, a layer over a VFS that is gone. So after
// a layer registers, every other VFS is registered again in its order, which
// moves the layers behind them all and leaves the list as the engine alone
// would have it.
int RegisterLayerLast(const std::function<int()>& registerLayer) {
    int rc = registerLayer();
    if (rc != SQLITE_OK) return rc;
    sqlite3_vfs* head = sqlite3_vfs_find(nullptr);
    std::vector<sqlite3_vfs*> others;
    for (sqlite3_vfs* vfs = head ? head->pNext : nullptr; vfs; vfs = vfs->pNext) {
        if (!IsCodecLayer(vfs)) others.push_back(vfs);
    }
    for (auto it = others.rbegin(); it != others.rend() && rc == SQLITE_OK; ++it) rc = sqlite3_vfs_register(*it, 0);
    return rc;
}

int CodecVfsCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?BASE?");
        return TCL_ERROR;
    }
    const char* baseName = objc == 2 ? Tcl_GetString(objv[1]) : nullptr;
    sqlite3_vfs* base = sqlite3_vfs_find(baseName);
    if (!base) {
        Tcl_SetObjResult(interp, objc == 2 ? objv[1] : Tcl_NewStringObj("", -1));
        return TCL_OK;
    }
    std::string name = base->zName;
    if (name == g_libraryBase) {
        name = drav::pagecodec::CodecVfsName();
    } else if (!IsCodecLayer(base)) {
        name = kLayerPrefix + name;
        int rc = RegisterLayerLast([&] { return drav::pagecodec::RegisterCodecVfs(name.c_str(), base->zName); });
        if (rc != SQLITE_OK) {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot put the codec over VFS %s: %s", base->zName,
                                                   sqlite3_errstr(rc)));
            return TCL_ERROR;
        }
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(name.c_str(), -1));
    return TCL_OK;
}

void Fail(const char* what, const char* detail) {
    std::fprintf(stderr, "codec testfixture: %s: %s\n", what, detail);
    std::exit(1);
}

}  // namespace

// The harness's start (TCLSH_INIT_PROC of tclsqlite.c).
extern "C" const char* dravCodecTestInit(Tcl_Interp* interp) {
    const char* script = sqlite3TestInit(interp);
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base) Fail("no default VFS", "");
    g_libraryBase = base->zName;
    int rc = RegisterLayerLast([] {
        return sqlite3_vfs_find(drav::pagecodec::CodecVfsName()) ? SQLITE_OK : SQLITE_ERROR;
    });
    if (rc != SQLITE_OK) Fail("the codec VFS did not register", sqlite3_errstr(rc));
    Tcl_CreateObjCommand(interp, "drav_codec_vfs", &CodecVfsCommand, nullptr, nullptr);
    const char* program = Tcl_GetNameOfExecutable();
    std::string harness = program ? program : "";
    harness = harness.substr(0, harness.rfind('/') + 1) + "codec-harness.tcl";
    if (Tcl_EvalFile(interp, harness.c_str()) != TCL_OK) Fail(harness.c_str(), Tcl_GetStringResult(interp));
    return script;
}
