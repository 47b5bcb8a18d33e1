// The sizes, numbers and offsets the sock_diag reader relies on are the kernel's own.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstddef>

#include "os/linux/parse/inet_diag.h"

namespace {

// The reader parses raw netlink bytes using its own constants. Each constant must equal the value
// in the kernel's headers, or messages would be misread.
TEST(SockDiagLayout, IsTheKernels) {
  EXPECT_EQ(os::lnx::kNetlinkHeaderBytes, sizeof(nlmsghdr));
  EXPECT_EQ(os::lnx::kInetDiagMsgBytes, sizeof(inet_diag_msg));
  EXPECT_EQ(os::lnx::kSockDiagByFamily, SOCK_DIAG_BY_FAMILY);
  EXPECT_EQ(os::lnx::kNetlinkDone, NLMSG_DONE);
  EXPECT_EQ(os::lnx::kNetlinkError, NLMSG_ERROR);
  EXPECT_EQ(os::lnx::kDumpInterrupted, NLM_F_DUMP_INTR);
  // The state byte follows the family byte; ports sit at 4 and 6, and the 16-byte addresses at 8
  // and 24.
  EXPECT_EQ(offsetof(inet_diag_msg, idiag_state), 1u);
  EXPECT_EQ(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_sport), 4u);
  EXPECT_EQ(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_dport), 6u);
  EXPECT_EQ(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_src), 8u);
  EXPECT_EQ(offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_dst), 24u);
  // The inode comes after the cookie, timer, queue and uid fields.
  EXPECT_EQ(offsetof(inet_diag_msg, idiag_inode), 68u);
  // These family numbers appear in the request and reply bytes.
  EXPECT_EQ(AF_INET, 2);
  EXPECT_EQ(AF_INET6, 10);
}

}  // namespace
