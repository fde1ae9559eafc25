#!/usr/bin/perl
# A writer that is not ours: Perl's XBase appends records to a table that our readers hold open,
# and rewrites existing records in place, as the back office does while an evaluation runs.
# Prints "A <count>" once an append is complete (record, end mark and header count on disk).
# Stops on SIGTERM, or after <seconds>.
# The table: SERIAL N(8) | NAME C(37) | AMOUNT N(12,2) | CHECK N(8); record n holds serial n.
use strict;
use warnings;
use XBase;

my ($dbf, $seconds, $seed) = @ARGV;
die "usage: $0 table.dbf seconds seed\n" unless defined $seed;
srand($seed);
my $stop = 0;
$SIG{TERM} = sub { $stop = 1 };
$| = 1;

my $t = XBase->new($dbf) or die XBase->errstr;
$t->{'fh'}->autoflush(1);    # every write reaches the file at once, in the order made

sub amount {
    my ($serial, $version) = @_;
    my $base = $serial % 9973;
    return $version ? $base * 7 + 1000.5 : $base + 0.25;
}

my $until = time + $seconds;
while (!$stop && time < $until) {
    my $count = $t->last_record + 1;
    if (rand() < 0.5) {
        my $n = $count + 1;
        $t->set_record($count, $n, sprintf("Artikel %08d", $n), amount($n, 0), $n)
            or die $t->errstr;
        print "A $n\n";
    } else {
        my $n = 1 + int(rand($count));
        my $version = int(rand(2));
        $t->set_record($n - 1, $n, sprintf("Artikel %08d", $n), amount($n, $version), $n)
            or die $t->errstr;
        if (rand() < 0.5) {
            $t->delete_record($n - 1) or die $t->errstr;
        }
    }
}
$t->close;
