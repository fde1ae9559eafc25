#!/usr/bin/perl
# Reads a DBF table, and optionally an NTX index over it, through Perl's XBase, a reader that is
# not ours. Prints:
#   RECLEN <record length>
#   FIELD <name> <type> <length> <decimals>      one per field, in order
#   REC <recno> <deleted> <value>|<value>|...     one per record, in record order
#   IDX <key> <recno>                             one per index entry, in index order
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($dbf, $ntx) = @ARGV;
die "usage: $0 table.dbf [index.ntx]\n" unless defined $dbf;
my $t = XBase->new($dbf) or die XBase->errstr;
print "RECLEN ", $t->{'record_len'}, "\n";
for my $f ($t->field_names) {
    printf "FIELD %s %s %d %d\n", $f, $t->field_type($f), $t->field_length($f), $t->field_decimal($f);
}
for my $i (0 .. $t->last_record) {
    my ($del, @v) = $t->get_record($i);
    print "REC ", $i + 1, " ", ($del ? 1 : 0), " ", join("|", map { defined $_ ? $_ : "" } @v), "\n";
}
if (defined $ntx) {
    my $index = XBase::Index->new($ntx, 'type' => 'C') or die XBase::Index->errstr;
    $index->prepare_select or die $index->errstr;
    while (my ($key, $recno) = $index->fetch) {
        print "IDX $key $recno\n";
    }
    die $index->errstr if $index->errstr;
}
