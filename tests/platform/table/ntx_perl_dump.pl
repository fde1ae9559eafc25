#!/usr/bin/perl
# Dumps an NTX file through Perl's XBase::Index, an NTX reader that is not ours:
# one line per entry in index order, "HEXKEY RECNO" (type C) or "VALUE RECNO" (type N).
use strict;
use warnings;
use XBase::Index;

my ($file, $type) = @ARGV;
die "usage: $0 file C|N\n" unless defined $type;
my $index = XBase::Index->new($file, 'type' => $type) or die XBase::Index->errstr;
$index->prepare_select or die $index->errstr;
while (my ($key, $recno) = $index->fetch) {
    if ($type eq 'N') {
        printf "%.2f %d\n", $key, $recno;
    } else {
        print unpack('H*', $key), " $recno\n";
    }
}
die $index->errstr if $index->errstr;
