# Sourced by the codec testfixture before anything else runs, in every
# testfixture process (the test scripts start more of them for crash and
# multi-process cases): every connection that the engine's test suite opens
# with the Tcl command "sqlite3" goes through the page codec and gets a key.
#
# A connection without -vfs gets the codec over the VFS that is the default
# at that moment (the library's own "drav-codec" over the engine's default
# VFS, or a layer over the VFS a test made the default). A connection that
# names a VFS, with -vfs or a vfs= URI parameter, gets that VFS underneath
# the codec, so the crash and fault-injecting VFSs see the encrypted bytes.
# An unknown VFS name is passed on as it is, so the open fails as before.
# drav_codec_vfs (CodecTestfixture.cpp) names and registers the layer.
# Connections the engine's Tcl extension opens in C (the file of
# "db backup", "db restore") and those of sqlite3_open_v2 and child
# interpreters do not pass through here and stay without the codec.

namespace eval ::drav_codec {
  variable key test-key

  # A URI file name with its vfs= parameter moved onto the codec layer.
  proc uri_over_codec {file} {
    if {![string match file:* $file]} { return $file }
    if {![regexp {^([^?#]*\?(?:[^#]*&)?vfs=)([^&#]*)(.*)$} $file -> head vfs tail]} {
      return $file
    }
    return "$head[drav_codec_vfs $vfs]$tail"
  }

  proc open {args} {
    set file_seen 0
    set vfs_seen 0
    set out [lrange $args 0 0]
    for {set i 1} {$i < [llength $args]} {incr i} {
      set arg [lindex $args $i]
      if {[string index $arg 0] ne "-"} {
        if {!$file_seen} { set arg [uri_over_codec $arg] }
        set file_seen 1
        lappend out $arg
        continue
      }
      lappend out $arg
      incr i
      if {$i >= [llength $args]} break
      set value [lindex $args $i]
      if {$arg eq "-vfs"} {
        set value [drav_codec_vfs $value]
        set vfs_seen 1
      }
      lappend out $value
    }
    if {!$vfs_seen} { lappend out -vfs [drav_codec_vfs] }
    set handle [lindex $args 0]
    set res [uplevel 2 [list ::drav_codec::engine_sqlite3 {*}$out]]
    variable key
    uplevel 2 [list $handle eval "PRAGMA key='$key'"]
    return $res
  }
}

rename sqlite3 ::drav_codec::engine_sqlite3
proc sqlite3 {args} {
  # Opening a connection: a handle name first, not an option.
  if {[llength $args] >= 1 && [string index [lindex $args 0] 0] ne "-"} {
    return [::drav_codec::open {*}$args]
  }
  return [uplevel 1 [list ::drav_codec::engine_sqlite3 {*}$args]]
}

# A fault-injection test (do_one_faultsim_test of malloc_common.tcl) runs
# its preparation outside a case; when that fails (WAL, which a keyed file
# refuses) the whole test file ends there. Here it fails as one case named
# after the test and its fault, the fault's injection is taken out as the
# test would at its end, and the file goes on with the next.
namespace eval ::drav_codec {
  proc faultsim_test {name args} {
    if {[catch {uplevel 1 [list ::drav_codec::engine_faultsim_test $name {*}$args]} msg]} {
      array set O {-uninstall {} -injectuninstall {}}
      array set O $args
      catch {uplevel #0 $O(-uninstall)}
      catch {uplevel #0 $O(-injectuninstall)}
      uplevel 1 [list do_test $name [list error $msg] {}]
    }
  }

  proc source_file {args} {
    set res [uplevel 1 [list ::drav_codec::engine_source {*}$args]]
    # Sourced again, the file defines its own once more.
    if {[file tail [lindex $args end]] eq "malloc_common.tcl" && [info commands ::do_one_faultsim_test] ne ""} {
      catch {rename ::drav_codec::engine_faultsim_test ""}
      rename ::do_one_faultsim_test ::drav_codec::engine_faultsim_test
      proc ::do_one_faultsim_test {name args} { tailcall ::drav_codec::faultsim_test $name {*}$args }
    }
    return $res
  }
}
rename source ::drav_codec::engine_source
rename ::drav_codec::source_file ::source
